// Pictures of Wenlowcfg's notice and its device and item dialogs in the window view, left in the test's build
// folder, with the dtl32.dll stand-in's drivers behind the device dialog.
#include <cstdio>

#include "config/serial/testkit/qt_pictures.h"
#include "config/vendor/wenlowcfg/ab_device_dialog.h"
#include "config/vendor/wenlowcfg/ab_item_dialog.h"
#include "config/vendor/wenlowcfg/ab_resource_dialog.h"
#include "config/vendor/wenlowcfg/rslinx_drivers.h"
#include "config/vendor/wenlowcfg/wenlow_library.h"
#include "platform/dtl32/dtl32_control.h"
#include "platform/win32/library.h"

namespace qy::wenlowcfg {
namespace {

class WenlowPictures : public cfg::testing::QtPictureTest {
protected:
    WenlowPictures()
        : QtPictureTest(WenlowIdentity(), [this](cfg::CommResourceLister) {
              return WenlowDialogs([] { return DriverNames(); }, Devices());
          }) {}
    DeviceLister Devices() {
        return [this] { return cfg::ServerDeviceNames(*app_); };
    }
};

TEST_F(WenlowPictures, EachDialogIsDrawn) {
    HMODULE standIn = LoadLibrary(QY_DTL32_PATH);
    ASSERT_NE(standIn, nullptr);
    Dtl32Control control;
    ASSERT_TRUE(control.Bind(standIn));
    control.Reset();
    const char* drivers[] = {"AB_ETH-1", "AB_DF1-1"};
    ASSERT_EQ(control.SetDrivers(drivers, 2), 0);
    AddDevice("PLC", "AB_ETH-1", "AB:LOCAL/C:2,12,PLC5", cfg::TextVariant("/MaxBlockSize=64;/MaxGapSize=8").get(),
              "PLC-5");
    CABResourceDlg notice(Library(), Db(), true);
    CABDeviceDlg device(Library(), Db(), [] { return DriverNames(); }, std::string("PLC"));
    CABItemDlg item(Library(), Db(), Devices(), "PLC", std::nullopt);
    // The notice has no Cancel button: the picture's run closes the view itself.
    const cfg::testing::Picture shot = cfg::testing::PictureOf(notice, "wenlow_resource_notice.png");
    std::printf("picture of the dialog: %s\n", shot.path.c_str());
    EXPECT_FALSE(shot.path.empty());
    EXPECT_TRUE(Picture(device, "wenlow_device_dialog.png"));
    EXPECT_TRUE(Picture(item, "wenlow_item_dialog.png"));
    control.Reset();
    FreeLibrary(standIn);
}

}  // namespace
}  // namespace qy::wenlowcfg
