// The window view of a dialog model under Qt's offscreen platform: a person's keystrokes and clicks reach
// the model, the widgets show the model, and OK ends the run with the model's code.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/qt/dialog_view.h"
#include "platform/ui/qt/qt_services.h"
#include "platform/ui/qt/tests/offscreen_qt.h"
#include "platform/ui/tests/sample_dialog.h"

namespace qy::ui::testing {
namespace {

class QtViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartOffscreenApp(); }
    static void TearDownTestSuite() { StopOffscreenApp(); }

    void SetUp() override { previous_ = InstallServices(&services_); }
    void TearDown() override { InstallServices(previous_); }

    // Runs the dialog modally in the view while `script` acts on the view from inside its modal loop; a
    // script that leaves the window open has it closed with -1, so a failing test never hangs.
    int RunWith(Dialog& dialog, std::function<void(qt::DialogView&)> script) {
        QTimer::singleShot(0, [&] {
            qt::DialogView* view = ShownView();
            if (view == nullptr) {
                ADD_FAILURE() << "no window was shown";
                return;
            }
            script(*view);
            if (view->isVisible()) view->done(-1);
        });
        return dialog.DoModal();
    }

    qt::QtServices services_;
    UiServices* previous_ = nullptr;
};

template <class W>
W* Widget(qt::DialogView& view, int id) {
    W* widget = dynamic_cast<W*>(view.WidgetOf(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
}

TEST_F(QtViewTest, KeystrokesAndClicksReachTheModelAndOkEndsTheRun) {
    SampleDialog dialog;
    std::string picture;
    const int code = RunWith(dialog, [&](qt::DialogView& view) {
        auto* number = Widget<QLineEdit>(view, kNumber);
        auto* name = Widget<QLineEdit>(view, kName);
        ASSERT_TRUE(number != nullptr && name != nullptr);
        EXPECT_EQ(name->text(), "first");  // the model's field, put there by OnInitDialog
        QTest::mouseClick(number, Qt::LeftButton);
        QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(number, "4x2");  // the model takes digits and letters alike here; the exchange judges
        EXPECT_EQ(dialog.Edit(kNumber).GetWindowText(), "4x2");
        QTest::keyClick(number, Qt::Key_Backspace);
        QTest::keyClick(number, Qt::Key_Backspace);
        QTest::keyClicks(number, "2");
        EXPECT_EQ(number->text(), "42");
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClicks(name, "-long-name");  // the name's limit of 8 stops the keys
        EXPECT_EQ(dialog.Edit(kName).GetWindowText(), "first-lo");
        EXPECT_EQ(name->text(), "first-lo");
        Widget<QRadioButton>(view, kRadioC)->click();
        EXPECT_TRUE(Widget<QRadioButton>(view, kRadioC)->isChecked());
        EXPECT_FALSE(Widget<QRadioButton>(view, kRadioA)->isChecked());
        auto* list = Widget<QComboBox>(view, kSorted);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(0), "COM1");
        picture = QDir::current().absoluteFilePath("qt_view_dialog.png").toStdString();
        EXPECT_TRUE(view.grab().save(QString::fromStdString(picture)));
        RefuseBoxes();
        QTest::mouseClick(Widget<QPushButton>(view, IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(code, IDOK);
    EXPECT_EQ(dialog.number, 42);
    EXPECT_EQ(dialog.name, "first-lo");
    EXPECT_EQ(dialog.parity, 2);
    std::printf("picture of the dialog: %s\n", picture.c_str());
}

TEST_F(QtViewTest, EscapeCancelsAndARefusedValueKeepsTheWindowOpen) {
    SampleDialog dialog;
    std::string boxes;
    const int code = RunWith(dialog, [&](qt::DialogView& view) {
        auto* number = Widget<QLineEdit>(view, kNumber);
        ASSERT_NE(number, nullptr);
        QTest::mouseClick(number, Qt::LeftButton);
        QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(number, "x");
        // The refusal's message box is modal too: close it from inside its own loop.
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
        });
        QTest::keyClick(number, Qt::Key_Return);
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(dialog.GetFocus(), kNumber);
        QTest::keyClick(number, Qt::Key_Escape);
    });
    EXPECT_EQ(code, IDCANCEL);
}

TEST_F(QtViewTest, TheHelpButtonOverAControlReachesTheModel) {
    struct HelpDialog : SampleDialog {
        BOOL OnHelpInfo(const HelpInfo& info) override {
            asked = info.contextId;
            return TRUE;
        }
        DWORD asked = 0;
    } dialog;
    RunWith(dialog, [&](qt::DialogView& view) {
        QWidget* list = view.WidgetOf(kList);
        ASSERT_NE(list, nullptr);
        QHelpEvent help(QEvent::WhatsThis, QPoint(1, 1), list->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(list, &help);
        RefuseBoxes();
        QTest::keyClick(list, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.asked, HelpContext(150, kList));
}

}  // namespace
}  // namespace qy::ui::testing
