// Pictures of the Modbus dialogs in the window view (Qt offscreen), saved in the test's build folder.
#include <cstdio>
#include <string>

#include "platform/ui/qt/tests/offscreen_qt.h"  // first: the leak checker's suppressions

#include "config/framework/dialog/tests/qt_dialog_picture.h"
#include "config/serial/rudlowcfg/modbus_comm_dialog.h"
#include "config/serial/rudlowcfg/modbus_device_dialog.h"
#include "config/serial/rudlowcfg/modbus_item_dialog.h"
#include "platform/ui/qt/qt_services.h"
#include "rudlow_dialog_fixture.h"

namespace qy::cfg::rudlow::testing {
namespace {

// Runs the dialogs in Qt windows in place of the scripted host. One offscreen application serves
// the whole suite, while the Qt services are made anew for each test.
class QtModbusDialogsTest : public RudlowDialogTest {
protected:
    static void SetUpTestSuite() { ui::testing::StartOffscreenApp(); }
    static void TearDownTestSuite() { ui::testing::StopOffscreenApp(); }
    void SetUp() override {
        RudlowDialogTest::SetUp();
        // The services found here are kept and put back before the base fixture's TearDown, so the
        // base ends with the same services it set up.
        previous_ = ui::InstallServices(&services_);
    }
    void TearDown() override {
        ui::InstallServices(previous_);
        RudlowDialogTest::TearDown();
    }
    // An empty path means that no picture was saved. The dialog must end with IDCANCEL, so taking
    // its picture does not confirm it.
    void ExpectPicture(ui::Dialog& dialog, const std::string& file) {
        const cfg::testing::Picture picture = cfg::testing::PictureOf(dialog, file);
        EXPECT_FALSE(picture.path.empty()) << file;
        EXPECT_EQ(picture.end, ui::IDCANCEL) << file;
        std::printf("picture of the dialog: %s\n", picture.path.c_str());
    }

    ui::qt::QtServices services_;
    ui::UiServices* previous_ = nullptr;
};

TEST_F(QtModbusDialogsTest, EachDialogIsShownAndPictured) {
    // The rows are written before any dialog opens. The item dialog needs PLC's maximums: without
    // them it would open with a notice about the missing device information.
    AddResource("COM1", "Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000");
    devices_.Select(TRUE, kServerName, "PLC");
    devices_.SetSettings(moxl::testing::Text("Reg Width=2;Retry Count=2;Timeout=1000;Max Coils=1000;"
                                             "Max Discretes=1000;Max HRegs=100;Max IRegs=100").get());
    CModbusCommDlg comm(library_, *manager_, resources_);
    ExpectPicture(comm, "modbus_comm_dialog.png");
    CModbusDeviceDlg device(library_, *manager_, devices_);
    ExpectPicture(device, "modbus_device_dialog.png");
    CModbusItemDlg item("PLC", library_, *manager_, devices_, items_);
    ExpectPicture(item, "modbus_item_dialog.png");
    EXPECT_EQ(item.Result(), kDialogCancelled);
}

}  // namespace
}  // namespace qy::cfg::rudlow::testing
