// Pictures of Quarnelcfg's three dialogs in the window view under Qt's offscreen platform, left in the test's
// build folder; each view carries the dialog's caption and the tooltips of its data controls.
#include "config/framework/dialog/tests/qt_library_pictures.h"
#include "config/serial/quarnelcfg/siemens_comm_dialog.h"
#include "config/serial/quarnelcfg/siemens_device_dialog.h"
#include "config/serial/quarnelcfg/siemens_item_dialog.h"

namespace qy::cfg::quarnel {
namespace {

using QuarnelcfgPictureTest = testing::LibraryPictureTest;

TEST_F(QuarnelcfgPictureTest, EachDialogIsShownAndPictured) {
    AddResource("Line", "Port=COM1;BaudRate=9600;Parity=2;Databits=8;Stopbits=0;Timeout=0");
    AddDevice("PLC", "Siemens S5-115U", "", "Line", moxl::testing::Text("Protocol=0;Retry=1;Batch=1;MaxTransfer=128").get());
    auto comm = RecordDialogOf<CSiemensCommDialog>(RecordKind::CommResource, {}, {});
    auto device = DeviceDialog<CSiemensDeviceDialog>();
    auto item = RecordDialogOf<CSiemensItemDialog>(RecordKind::Item, "PLC", {});
    ExpectPictures({testing::Shot{comm.get(), "quarnelcfg_comm_dialog.png", kBaudRate, "baud rate of this communication resource"},
                    testing::Shot{device.get(), "quarnelcfg_device_dialog.png", kProtocol, "Siemens communications protocol"},
                    testing::Shot{item.get(), "quarnelcfg_item_dialog.png", kFormat, "how data is converted by the server"}});
}

}  // namespace
}  // namespace qy::cfg::quarnel
