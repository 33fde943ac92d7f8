// Pictures of Sarnetcfg's three dialogs in the window view, left in the test's build folder, with the
// board library's stand-in behind them.
#include <cstdlib>

#include "config/framework/dialog/comm_resource_names.h"
#include "config/serial/testkit/qt_pictures.h"
#include "config/vendor/sarnetcfg/applicom_comm_dialog.h"
#include "config/vendor/sarnetcfg/applicom_device_dialog.h"
#include "config/vendor/sarnetcfg/applicom_item_dialog.h"
#include "config/vendor/sarnetcfg/sarnet_library.h"

namespace qy::sarnetcfg {
namespace {

// Opens the three dialogs on a test database and draws each into a picture file.
class SarnetPictures : public cfg::testing::QtPictureTest {
protected:
    SarnetPictures()
        : QtPictureTest(SarnetIdentity(), [this](cfg::CommResourceLister resources) {
              // The lambda keeps this and passes boards_ on. boards_ is constructed after the base
              // class, so the lambda may be called only once the fixture is fully built.
              return SarnetDialogs(std::move(resources), Devices(), boards_);
          }) {}
    DeviceLister Devices() {
        // app_ is looked up when the names are asked for, not when the lister is made.
        return [this] { return cfg::ServerDeviceNames(*app_); };
    }
    ApplicomBoards boards_;
};

TEST_F(SarnetPictures, EachDialogIsDrawn) {
    ::setenv("PATH", "/nonexistent:" QY_APPLICOM_DIR, 1);
    // The boards are started before a dialog is built on them and stopped after the last picture.
    // The device and item dialogs open on PLC, so its record goes in first.
    boards_.Start();
    AddResource("Board1", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    AddDevice("PLC", "Board1", "5", cfg::TextVariant("Mode=1;Syntax=8").get());
    CCommDialog comm(Library(), Db(), Lister(), boards_);
    CDeviceDialog device("PLC", Library(), Db(), Lister(), Devices(), boards_);
    CItemDialog item("PLC", Library(), Db());
    EXPECT_TRUE(Picture(comm, "sarnet_comm_dialog.png"));
    EXPECT_TRUE(Picture(device, "sarnet_device_dialog.png"));
    EXPECT_TRUE(Picture(item, "sarnet_item_dialog.png"));
    boards_.Stop();
}

}  // namespace
}  // namespace qy::sarnetcfg
