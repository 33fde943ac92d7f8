// Pictures of Durnholtcfg's three dialogs in the window view, left in the test's build folder.
#include <cstdlib>

#include "config/serial/testkit/qt_pictures.h"
#include "config/vendor/durnholtcfg/gef_comm_dialog.h"
#include "config/vendor/durnholtcfg/gef_device_dialog.h"
#include "config/vendor/durnholtcfg/gef_item_dialog.h"
#include "config/vendor/durnholtcfg/gef_library.h"

namespace qy::durnholtcfg {
namespace {

class GefPictures : public cfg::testing::QtPictureTest {
protected:
    GefPictures()
        : QtPictureTest(GefIdentity(), [this](cfg::CommResourceLister) {
              return GefDialogs([this] { return ListedPorts(*app_); });
          }) {}
    // The port list writes the ports' sections: into the test's own folder.
    void SetUp() override {
        ::setenv("QY_WINDIR", dir_.path().c_str(), 1);
        QtPictureTest::SetUp();
    }
};

TEST_F(GefPictures, EachDialogIsDrawn) {
    AddResource("ETH1", "TCPIP_ETH");
    CGefCommDlg comm(Library(), Db());
    CGefDeviceDlg device(Library(), Db(), [this] { return ListedPorts(*app_); });
    CGefItemDlg item("PLC", Library(), Db());
    EXPECT_TRUE(Picture(comm, "gef_comm_dialog.png"));
    EXPECT_TRUE(Picture(device, "gef_device_dialog.png"));
    EXPECT_TRUE(Picture(item, "gef_item_dialog.png"));
}

}  // namespace
}  // namespace qy::durnholtcfg
