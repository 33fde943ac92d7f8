// A record dialog in the window view under Qt's offscreen platform: a person types a new resource's name with
// the keyboard, picks a port and presses OK; the row is in the database. A picture of the dialog is left in
// the test's build folder.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "framework/configload/configdb/attach_dispatch.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "platform/ui/qt/dialog_view.h"
#include "platform/ui/qt/qt_services.h"
#include "platform/ui/qt/tests/offscreen_qt.h"
#include "sample_comm_dialog.h"

namespace qy::cfg::testing {
namespace {

class QtRecordDialogTest : public moxl::testing::MoxlTest {
protected:
    // Qt widgets need a running application object, so it is started before the first test's SetUp
    // and stopped after the last TearDown.
    static void SetUpTestSuite() { ui::testing::StartOffscreenApp(); }
    static void TearDownTestSuite() { ui::testing::StopOffscreenApp(); }

    void SetUp() override {
        MoxlTest::SetUp();
        // Two wrappers now hold the same manager object. The extra reference is the one this
        // fixture's ReleaseDispatch gives back in TearDown; without it the base fixture's
        // reference would be released twice.
        MoxlTest::manager_.Dispatch()->AddRef();
        manager_.AttachDispatch(MoxlTest::manager_.Dispatch());
        ASSERT_TRUE(AttachDispatchByProgID(moxl::kGenericResourceProgId, resources_));
        previous_ = ui::InstallServices(&services_);
    }
    void TearDown() override {
        // The services are a member of this fixture, so the earlier ones go back in before it is
        // destroyed.
        ui::InstallServices(previous_);
        resources_.ReleaseDispatch();
        manager_.ReleaseDispatch();
        MoxlTest::TearDown();
    }

    // Hides the base fixture's member of the same name, which is why SetUp has to write
    // MoxlTest::manager_ for the other one.
    IManager manager_;
    IGenericResource resources_;
    ui::qt::QtServices services_;
    ui::UiServices* previous_ = nullptr;
};

TEST_F(QtRecordDialogTest, KeystrokesToOkWriteTheRow) {
    SampleCommDialog dialog(manager_, resources_);
    std::string picture;
    // DoModal blocks until the dialog ends, so the keystrokes are queued beforehand. The timer
    // fires once the dialog's event loop runs, when the view can be found.
    QTimer::singleShot(0, [&] {
        ui::qt::DialogView* view = ui::testing::ShownView();
        ASSERT_NE(view, nullptr);
        auto* name = dynamic_cast<QLineEdit*>(view->WidgetOf(kName));
        auto* port = dynamic_cast<QComboBox*>(view->WidgetOf(kPort));
        auto* ok = dynamic_cast<QPushButton*>(view->WidgetOf(ui::IDOK));
        if (name == nullptr || port == nullptr || ok == nullptr) {
            ADD_FAILURE() << "the view lacks a widget";
            // The view must be closed on this path too, or DoModal would never return.
            view->done(-1);
            return;
        }
        // Control+A selects the default name "New Resource", so the keys that follow replace it
        // instead of adding to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, "Line 7");
        QTest::keyClick(name, Qt::Key_Tab);  // the focus goes to the list
        EXPECT_EQ(dialog.GetFocus(), kPort);
        QTest::keyClick(port, Qt::Key_Tab);  // and on to the read interval
        QTest::keyClick(view->WidgetOf(kInterval), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(view->WidgetOf(kInterval), "250");
        // The OK button has no entry in the dialog's Tools(), so its tooltip is empty; the name
        // edit is mapped to string 1004.
        EXPECT_EQ(ok->toolTip(), "");
        EXPECT_EQ(name->toolTip(), "name of this resource");
        picture = QDir::current().absoluteFilePath("record_dialog.png").toStdString();
        EXPECT_TRUE(view->grab().save(QString::fromStdString(picture)));
        ui::testing::RefuseBoxes();
        QTest::mouseClick(ok, Qt::LeftButton);
        // A view still visible means OK was refused. Ending it with -1 lets DoModal return, and
        // the check for IDOK then fails instead of the test hanging.
        if (view->isVisible()) view->done(-1);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.Result(), kDialogOk);
    moxl::testing::FileProbe probe(path_);
    // The port was only passed with Tab and parity never touched, so COM1 and 0 are defaults; the
    // interval 250 replaced 1000.
    EXPECT_EQ(probe.Column("SELECT \"resource name\" || '=' || \"settings\" FROM \"generic resources\""),
              (std::vector<std::string>{"Line 7=Port=COM1;Parity=0;Timeout=250"}));
    std::printf("picture of the dialog: %s\n", picture.c_str());
}

}  // namespace
}  // namespace qy::cfg::testing
