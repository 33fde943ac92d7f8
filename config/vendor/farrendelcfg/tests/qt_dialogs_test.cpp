// Pictures of Farrendelcfg's three dialogs in the window view, left in the test's build folder.
#include "config/serial/testkit/qt_pictures.h"
#include "config/vendor/farrendelcfg/farrendel_library.h"
#include "config/vendor/farrendelcfg/modbus_plus_comm_dialog.h"
#include "config/vendor/farrendelcfg/modbus_plus_device_dialog.h"
#include "config/vendor/farrendelcfg/modbus_plus_item_dialog.h"

namespace qy::farrendelcfg {
namespace {

class FarrendelPictures : public cfg::testing::QtPictureTest {
protected:
    // The lister is taken by value and moved on, so FarrendelDialogs owns the copy it gets.
    FarrendelPictures()
        : QtPictureTest(FarrendelIdentity(),
                        [](cfg::CommResourceLister resources) { return FarrendelDialogs(std::move(resources)); }) {}
};

TEST_F(FarrendelPictures, EachDialogIsDrawn) {
    AddResource("MB1", "Adapter Number=0");
    // The device names MB1 as its resource, so that row is added first.
    AddDevice("PLC", "MB1", "DM.12.0.0.0.0",
              cfg::TextVariant("Reg Width=2;Retry Count=2;Timeout=1000;Max Transfer=256;").get());
    Db().Devices().SetRate(1000);
    // The dialogs are built after the rows and the rate are in place, so the pictures show these
    // values whichever step reads them.
    CModbusPlusCommDlg comm(Library(), Db());
    CModbusPlusDeviceDlg device("PLC", Library(), Db(), Lister());
    CModbusPlusItemDlg item("PLC", Library(), Db());
    // EXPECT instead of ASSERT: a picture that fails does not keep the next ones from being taken.
    EXPECT_TRUE(Picture(comm, "farrendel_comm_dialog.png"));
    EXPECT_TRUE(Picture(device, "farrendel_device_dialog.png"));
    EXPECT_TRUE(Picture(item, "farrendel_item_dialog.png"));
}

}  // namespace
}  // namespace qy::farrendelcfg
