// The window view of a dialog model under Qt's offscreen platform: a person's keystrokes and clicks reach
// the model, the widgets show the model, and OK ends the run with the model's code.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QPalette>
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

// A dialog laid out as the configuration libraries' are: group boxes round rows of labelled fields,
// read-only edits that label a field, and a read-only field.
class FormDialog : public Dialog {
public:
    enum : int { kDevice = 1200, kResource, kAddress, kCoils, kRegisters, kAreaLabel, kArea, kShown };
    FormDialog()
        : Dialog(TemplateBuilder(151, "Form")
                     .GroupBox("Attributes")
                     .Label("Device Name:").Edit(kDevice)
                     .Label("Comm Resource:").DropList(kResource, 0, {"COM1", "COM2"})
                     .Label("Address:").Edit(kAddress)
                     .GroupBox("Transfer Maximums")
                     .Label("Coils:").Edit(kCoils)
                     .Label("Holding Regs:").Edit(kRegisters)
                     .Edit(kAreaLabel, ES_READONLY, "Memory Type:")
                     .DropList(kArea, 0, {"DB", "Flags"})
                     .Label("Item Address string:").Edit(kShown, ES_READONLY, "DB1:DW0")
                     .OkCancel()
                     .Build()) {}
};

TEST_F(QtViewTest, GroupBoxesHoldTheirRowsAndLabelsAndReadOnlyFieldsLookTheirPart) {
    FormDialog dialog;
    std::string picture;
    RunWith(dialog, [&](qt::DialogView& view) {
        view.adjustSize();
        const auto box = [&](const char* title) -> QRect {
            for (QGroupBox* group : view.findChildren<QGroupBox*>()) {
                if (group->title() == title) return QRect(group->mapTo(&view, QPoint(0, 0)), group->size());
            }
            ADD_FAILURE() << "no group box " << title;
            return {};
        };
        const auto place = [&](int id) {
            QWidget* widget = view.WidgetOf(id);
            return widget == nullptr ? QRect() : QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size());
        };
        const QRect attributes = box("Attributes"), maximums = box("Transfer Maximums");
        for (int id : {FormDialog::kDevice, FormDialog::kResource, FormDialog::kAddress}) {
            EXPECT_TRUE(attributes.contains(place(id))) << id << " lies outside its group box";
            EXPECT_FALSE(maximums.intersects(place(id))) << id;
        }
        for (int id : {FormDialog::kCoils, FormDialog::kRegisters, FormDialog::kArea, FormDialog::kShown}) {
            EXPECT_TRUE(maximums.contains(place(id))) << id << " lies outside its group box";
        }
        EXPECT_LT(attributes.bottom(), maximums.top());
        // The read-only edit before the list is the list's label: beside it, drawn without a frame.
        auto* areaLabel = Widget<QLineEdit>(view, FormDialog::kAreaLabel);
        ASSERT_NE(areaLabel, nullptr);
        EXPECT_FALSE(areaLabel->hasFrame());
        EXPECT_EQ(areaLabel->focusPolicy(), Qt::NoFocus);
        EXPECT_LT(place(FormDialog::kAreaLabel).right(), place(FormDialog::kArea).left());
        const int row = place(FormDialog::kArea).center().y();
        EXPECT_TRUE(place(FormDialog::kAreaLabel).top() <= row && row <= place(FormDialog::kAreaLabel).bottom())
            << "the label-edit is not on its list's row";
        // A read-only field shows the window's colour, an editable one the colour of a field to type in.
        auto* shown = Widget<QLineEdit>(view, FormDialog::kShown);
        auto* device = Widget<QLineEdit>(view, FormDialog::kDevice);
        ASSERT_TRUE(shown != nullptr && device != nullptr);
        EXPECT_TRUE(shown->hasFrame());
        EXPECT_EQ(shown->palette().color(QPalette::Base), view.palette().color(QPalette::Window));
        EXPECT_NE(device->palette().color(QPalette::Base), view.palette().color(QPalette::Window));
        picture = QDir::current().absoluteFilePath("qt_view_form.png").toStdString();
        EXPECT_TRUE(view.grab().save(QString::fromStdString(picture)));
        RefuseBoxes();
        QTest::keyClick(device, Qt::Key_Escape);
    });
    std::printf("picture of the dialog: %s\n", picture.c_str());
}

}  // namespace
}  // namespace qy::ui::testing
