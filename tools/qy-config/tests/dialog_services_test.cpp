// How qy-config shows a dialog: a window (Qt's offscreen platform stands in for a display) when no dialog
// option was given, the scripted host as soon as one was, whatever the display.
#include <cstdlib>
#include <sstream>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/data_exchange.h"
#include "platform/ui/qt/tests/offscreen_qt.h"
#include "tools/qy-config/dialog_services.h"

namespace qy::cfgtool {
namespace {

// The template, the data exchange and the test's widget lookup find the same field through this
// number.
constexpr int kName = 1000;

// One labelled field with OK and Cancel. name starts as "first", so another value afterwards shows
// that the field's text came back through DoDataExchange.
class NameDialog : public ui::Dialog {
public:
    NameDialog() : ui::Dialog(ui::TemplateBuilder(100, "Name").Label("Name:").Edit(kName).OkCancel().Build()) {}
    std::string name = "first";

private:
    void DoDataExchange(ui::DataExchange& dx) override { ui::DDX_Text(dx, kName, name); }
};

class DialogServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("DISPLAY", ":99", 1);
    }
    void TearDown() override { ::unsetenv("DISPLAY"); }
};

TEST_F(DialogServicesTest, WithADisplayAndNoOptionsAPersonFillsTheDialogInAWindow) {
    DialogServices services(ui::DialogCommands{});
    NameDialog dialog;
    // DoModal does not return until the dialog closes, so the typing is queued first and runs from
    // the dialog's event loop.
    QTimer::singleShot(0, [] {
        ui::qt::DialogView* view = ui::testing::ShownView();
        ASSERT_NE(view, nullptr) << "no window was shown";
        auto* edit = dynamic_cast<QLineEdit*>(view->WidgetOf(kName));
        auto* ok = dynamic_cast<QPushButton*>(view->WidgetOf(ui::IDOK));
        if (edit == nullptr || ok == nullptr) {
            ADD_FAILURE() << "the window lacks a widget";
            // Ends the dialog with a code other than IDOK, so the test fails instead of hanging.
            view->done(-1);
            return;
        }
        // Ctrl+A selects "first", so the typing replaces it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "typed");
        QTest::mouseClick(ok, Qt::LeftButton);
        // A window still open after the click would keep DoModal waiting.
        if (view->isVisible()) view->done(-1);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.name, "typed");
    std::ostringstream err;
    EXPECT_TRUE(services.Report(err));
    EXPECT_EQ(err.str(), "");
}

TEST_F(DialogServicesTest, OptionsFillTheDialogWithoutAWindowEvenWithADisplay) {
    ui::DialogCommands commands;
    commands.values = {{"Name", "set"}};
    // Set by hand because no command line is parsed here; this flag makes DialogServices choose
    // the scripted host.
    commands.given = true;
    DialogServices services(commands);
    NameDialog dialog;
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.name, "set");
    std::ostringstream err;
    EXPECT_TRUE(services.Report(err));

    // given is still true, so this run is scripted too, but the dialog has no label "Colour": the
    // script fails and the dialog ends as cancelled.
    commands.values = {{"Colour", "red"}};
    DialogServices refused(commands);
    NameDialog other;
    EXPECT_EQ(other.DoModal(), ui::IDCANCEL);
    EXPECT_FALSE(refused.Report(err));
    EXPECT_NE(err.str().find("no control labelled \"Colour\""), std::string::npos) << err.str();
}

}  // namespace
}  // namespace qy::cfgtool
