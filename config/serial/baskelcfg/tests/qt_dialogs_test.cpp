// Pictures of Baskelcfg's three dialogs in the window view, left in the test's build folder.
#include "config/serial/baskelcfg/baskel_library.h"
#include "config/serial/baskelcfg/omron_comm_dialog.h"
#include "config/serial/baskelcfg/omron_device_dialog.h"
#include "config/serial/baskelcfg/omron_item_dialog.h"
#include "config/serial/testkit/qt_pictures.h"

namespace qy::baskelcfg {
namespace {

// Passes the identity and dialogs of Baskelcfg to the shared picture fixture, whose helpers supply
// the library, the database and the drawing.
class BaskelPictures : public cfg::testing::QtPictureTest {
protected:
    BaskelPictures() : QtPictureTest(BaskelIdentity(), BaskelDialogs) {}
};

TEST_F(BaskelPictures, EachDialogIsDrawn) {
    // Stored before any dialog is built, so one that lists resources early still finds COM1.
    AddResource("COM1", "Port=COM1;BaudRate=9600;Parity=2;Databits=7;Stopbits=2;Timeout=1000");
    COmronCommDlg comm(Library(), Db());
    COmronDeviceDlg device(Library(), Db(), Lister());
    COmronItemDlg item("PLC", Library(), Db());
    // EXPECT rather than ASSERT, so one failed picture does not keep the later ones from being
    // drawn.
    EXPECT_TRUE(Picture(comm, "baskel_comm_dialog.png"));
    EXPECT_TRUE(Picture(device, "baskel_device_dialog.png"));
    EXPECT_TRUE(Picture(item, "baskel_item_dialog.png"));
}

}  // namespace
}  // namespace qy::baskelcfg
