// Pictures of Kembrelcfg's three dialogs in the window view under Qt's offscreen platform, left in the test's
// build folder; each view carries the dialog's caption and the tooltips of its data controls.
#include "config/framework/dialog/tests/qt_library_pictures.h"
#include "config/serial/kembrelcfg/mitsubishi_comm_dialog.h"
#include "config/serial/kembrelcfg/mitsubishi_device_dialog.h"
#include "config/serial/kembrelcfg/mitsubishi_item_dialog.h"

namespace qy::cfg::kembrel {
namespace {

using KembrelcfgPictureTest = testing::LibraryPictureTest;

TEST_F(KembrelcfgPictureTest, EachDialogIsShownAndPictured) {
    AddResource("Line", "Port=COM1;BaudRate=9600;Parity=0;Databits=7;Stopbits=0;Timeout=1000");
    AddDevice("PLC", "FX Series", "Station=00;PC=FF;Wait=0;Batch=1", "Line", moxl::testing::Text("").get());
    auto comm = RecordDialogOf<CKembrelCommDialog>(RecordKind::CommResource, {}, {});
    auto device = DeviceDialog<CKembrelDeviceDialog>();
    auto item = RecordDialogOf<CKembrelItemDialog>(RecordKind::Item, "PLC", {});
    ExpectPictures({testing::Shot{comm.get(), "kembrelcfg_comm_dialog.png", kPort, "communications port for this resource"},
                    testing::Shot{device.get(), "kembrelcfg_device_dialog.png", kModel, "model number of this Mitsubishi device"},
                    testing::Shot{item.get(), "kembrelcfg_item_dialog.png", kMemoryType, "PLC data type (or device) to access"}});
}

}  // namespace
}  // namespace qy::cfg::kembrel
