// Pictures of Torwickcfg's three dialogs in the window view, left in the test's build folder.
#include "config/serial/testkit/qt_pictures.h"
#include "config/serial/torwickcfg/torwick_comm_dialog.h"
#include "config/serial/torwickcfg/torwick_device_dialog.h"
#include "config/serial/torwickcfg/torwick_item_dialog.h"
#include "config/serial/torwickcfg/torwick_library.h"

namespace qy::torwickcfg {
namespace {

// Builds a resource, a device and an item dialog on the fixture's database and requires that each
// one yields a saved picture and ends cancelled; what the pictures show is not compared with
// anything.
class TorwickPictures : public cfg::testing::QtPictureTest {
protected:
    TorwickPictures() : QtPictureTest(TorwickIdentity(), TorwickDialogs) {}
};

TEST_F(TorwickPictures, EachDialogIsDrawn) {
    // Stored before the device dialog runs, so that its resource list has an entry to show.
    AddResource("COM1", "COM1:9600:Even:8:2");
    CTorwickCommDlg comm(Library(), Db());
    CTorwickDeviceDlg device(Library(), Db(), Lister());
    CTorwickItemDlg item("PLC", Library(), Db());
    EXPECT_TRUE(Picture(comm, "torwick_comm_dialog.png"));
    EXPECT_TRUE(Picture(device, "torwick_device_dialog.png"));
    EXPECT_TRUE(Picture(item, "torwick_item_dialog.png"));
}

}  // namespace
}  // namespace qy::torwickcfg
