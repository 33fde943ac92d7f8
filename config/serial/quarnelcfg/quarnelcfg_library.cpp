/*
 * Supplies the two things the library's application object is built from: an identity with the
 * server name, help file, procedure mask and tooltip texts, and the factories for the three
 * dialogs. The texts are keyed by number, and the dialogs refer to them by the same constants, so
 * a number and its text have to be changed together. The dialogs themselves are created later,
 * through the factories.
 */
#include "config/serial/quarnelcfg/quarnelcfg_library.h"

#include "config/serial/quarnelcfg/siemens_comm_dialog.h"
#include "config/serial/quarnelcfg/quarnelcfg_strings.h"
#include "config/serial/quarnelcfg/siemens_device_dialog.h"
#include "config/serial/quarnelcfg/siemens_item_dialog.h"

namespace qy::cfg::quarnel {

// A tooltip appears through two tables: a dialog pairs its control with a number, and this table
// pairs that number with the text. A new tooltip needs an entry in both.
ConfigLibraryIdentity QuarnelcfgIdentity() {
    using namespace text;
    ConfigLibraryIdentity identity = LibraryIdentity(kServerName, "Quarnel.hlp", kSerialLibraryProcedures, {
         {kTipResourceName, "name of this communication resource"},
         {kTipBaudRate, "baud rate of this communication resource"},
         {kTipDeviceName, "descriptive name of this device."},
         {kTipCommResource, "Comm resource that connects the server to this device."},
         {kTipBatch, "enable the server to read multiple Items at once."},
         {kTipMaxTransfer, "the maximum bytes that can be batched in a single job."},
         {kTipType, "type/model of PLC."},
         {kTipProtocol, "Siemens communications protocol"},
         {kTipRetry, "times to retry before signalling an error to the client."},
         {kTipItemName, "descriptive name of this item."},
         {kTipDevice, "name of the device this item is attached to."},
         {kTipBlock, "data block from which to retrieve data."},
         {kTipWord, "offset within a data block from which to retrieve data."},
         {kTipCount, "items to retrieve from a memory location starting at the offset"},
         {kTipOnChange, "advise data is posted only when the data has changed"},
         {kTipAdviseRate, "the rate at which the server polls the device for new data."},
         {kTipLocation, "memory location of the specified memory type."},
         {kTipMemoryType, "section of memory on the device where the item resides."},
         {kTipAccess, "indicates whether this item is read only or read and write."},
         {kTipNativeType, "the underlying data type of this item"},
         {kTipAddress, "the string defining the item location"},
         {kTipFormat, "how data is converted by the server"},
    });
    return identity;
}

// `app` is passed as a function and must not be called here. TheConfigLibApp calls this while its
// static object is still being constructed, and calling it again at that point would re-enter the
// unfinished initialisation. Only the device factory needs it, to list the resources once a dialog
// is created.
LibraryDialogs QuarnelcfgDialogs(CConfigLibApp& (*app)()) {
    LibraryDialogs dialogs;
    dialogs.resource = MakeDialogFactory<CSiemensCommDialog>();
    dialogs.device = MakeDeviceDialogFactory<CSiemensDeviceDialog>(app);
    dialogs.item = MakeDialogFactory<CSiemensItemDialog>();
    return dialogs;
}

}  // namespace qy::cfg::quarnel
