// Pictures of Hollendcfg's three dialogs in the window view under Qt's offscreen platform, left in the test's
// build folder; each view carries the dialog's caption and the tooltips of its data controls.
#include "config/framework/dialog/tests/qt_library_pictures.h"
#include "config/serial/hollendcfg/directnet_comm_dialog.h"
#include "config/serial/hollendcfg/directnet_device_dialog.h"
#include "config/serial/hollendcfg/directnet_item_dialog.h"

namespace qy::cfg::hollend {
namespace {

using HollendcfgPictureTest = testing::LibraryPictureTest;

TEST_F(HollendcfgPictureTest, EachDialogIsShownAndPictured) {
    AddResource("Line", "Port=COM1;BaudRate=19200;Parity=1;Databits=8;Stopbits=0;Timeout=1000");
    AddDevice("PLC", "DL405", "1", "Line", moxl::testing::Text("Retry Count=3;Max Transfer=50;Model=DL440").get());
    auto comm = RecordDialogOf<CDirectNETCommDialog>(RecordKind::CommResource, {}, {});
    auto device = DeviceDialog<CDirectNETDeviceDialog>();
    auto item = RecordDialogOf<CDirectNETItemDialog>(RecordKind::Item, "PLC", {});
    ExpectPictures({testing::Shot{comm.get(), "hollendcfg_comm_dialog.png", kPort, "Communications port"},
                    testing::Shot{device.get(), "hollendcfg_device_dialog.png", kFamily, "Type of DirectNET PLC"},
                    testing::Shot{item.get(), "hollendcfg_item_dialog.png", kDataType, "Data type of item"}});
}

}  // namespace
}  // namespace qy::cfg::hollend
