// Pictures of Velbrincfg's three dialogs in the window view, left in the test's build folder.
#include "config/framework/dialog/record_values.h"
#include "config/serial/testkit/qt_pictures.h"
#include "config/serial/velbrincfg/optomux_comm_dialog.h"
#include "config/serial/velbrincfg/optomux_device_dialog.h"
#include "config/serial/velbrincfg/optomux_item_dialog.h"
#include "config/serial/velbrincfg/velbrin_library.h"

namespace qy::velbrincfg {
namespace {

// Hands the base fixture the VelbrinDialogs function itself, not its result, so no lister has to
// be made here.
class VelbrinPictures : public cfg::testing::QtPictureTest {
protected:
    VelbrinPictures() : QtPictureTest(VelbrinIdentity(), VelbrinDialogs) {}
};

TEST_F(VelbrinPictures, EachDialogIsDrawn) {
    AddResource("COM1", "Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000");
    // The device names COM1 as its comm resource, so that resource is added first.
    AddDevice("Unit", "COM1", "1", cfg::TextVariant("Retry Count=0;Device Type=1").get(), "Analog");
    // These are the constructors VelbrinDialogs picks for a new record. The item dialog gets
    // "Unit" as its owning device, the name the device row above was stored under.
    COptomuxCommDlg comm(Library(), Db());
    COptomuxDeviceDlg device(Library(), Db(), Lister());
    COptomuxItemDlg item("Unit", Library(), Db());
    EXPECT_TRUE(Picture(comm, "velbrin_comm_dialog.png"));
    EXPECT_TRUE(Picture(device, "velbrin_device_dialog.png"));
    EXPECT_TRUE(Picture(item, "velbrin_item_dialog.png"));
}

}  // namespace
}  // namespace qy::velbrincfg
