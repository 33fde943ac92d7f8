/*
 * Supplies the two parts from which the library's application object is built: an identity with
 * the string table, help file name and procedure mask, and the factories that make its three
 * dialogs. The dialogs refer to their tooltips and messages by number, so a number that a dialog
 * uses needs an entry in this table. Both functions run while the application object is still
 * being constructed, and neither keeps state of its own.
 */
#include "config/serial/hollendcfg/hollendcfg_library.h"

#include "config/serial/hollendcfg/directnet_comm_dialog.h"
#include "config/serial/hollendcfg/directnet_device_dialog.h"
#include "config/serial/hollendcfg/directnet_item_dialog.h"
#include "config/serial/hollendcfg/hollendcfg_strings.h"

namespace qy::cfg::hollend {

ConfigLibraryIdentity HollendcfgIdentity() {
    using namespace text;
    // Check messages are keyed as a base plus the code of the failed check: device code 5, a bad
    // address, becomes 2010 + 5 = 2015. Renumbering a check's codes therefore changes which text
    // appears. The item entries start at code 2, as 2030 + 1 is 2031, the number of kNotOctal.
    ConfigLibraryIdentity identity = LibraryIdentity(kServerName, "hollend.hlp", kSerialLibraryProcedures, {
         {kTipResourceName, "User-defined name of communications resource"},
         {kTipPort, "Communications port"},
         {kTipBaudRate, "Baud rate for communications with device"},
         {kTipTimeout, "Timeout for an I/O transaction"},
         {kTipParity, "Parity for communications with device"},
         {kTipDeviceName, "User-defined name of the device"},
         {kTipCommResource, "Configured communications resource to use for I/O"},
         {kTipAddress, "Address of the device on the network"},
         {kTipType, "Type of DirectNET PLC"},
         {kTipModel, "Type of PLC CPU"},
         {kTipRetryCount, "Number of retries on communication failure"},
         {kTipMaxTransfer, "The maximum number of items that the server will batch"},
         {kTipItemName, "User-defined name of this item"},
         {kTipDevice, "Name of the device where this item is located"},
         {kTipMemoryType, "Type of memory where item is located"},
         {kTipItemAddress, "Address of this item on the device"},
         {kTipDataType, "Data type of item"},
         {kTipItemCount, "Number of addresses to include in item definition"},
         {kTipAdviseRate, "Advise rate for this item"},
         {kTipOnChange, "Notify only when data changes"},
         {kNameRequired, "A name must be specified in the name field."},
         {kCommCheckBase + 1, "The port is invalid."},
         {kCommCheckBase + 2, "The baud rate is invalid."},
         {kCommCheckBase + 3, "The parity is invalid."},
         {kDeviceCheckBase + 1, "Device type specified is invalid."},
         {kDeviceCheckBase + 2, "The model specified is invalid."},
         {kDeviceCheckBase + 3, "The retry count is invalid.\nValid range is 0 to 3."},
         {kDeviceCheckBase + 4, "The max transfer is invalid."},
         {kDeviceCheckBase + 5, "The address is invalid."},
         {kUnrecognizedSettings, "Unable to recognize DirectNET Device, format!\r\nUsing default settings."},
         {kResourceInvalid, "The specified comm resource name is invalid. Using default."},
         {kUnknownType, "Unknown device type. Using default."},
         {kInvalidModel, "Invalid model. Using default."},
         {kCoercing, "Coercing address to byte boundary"},
         {kNotOctal, "The item address should be in octal."},
         {kItemCheckBase + 2, "The item address is invalid or cannot be used with the specifed data type."},
         {kItemCheckBase + 3, "The data area specified in is invalid.\nPlease refer to the help for valid values."},
         {kItemCheckBase + 4, "The data type is invalid.\nPlease refer to the help for valid values."},
         {kItemCheckBase + 5, "The number of items is invalid.\nValid range is 1 to 32767."},
    });
    return identity;
}

// Stores the accessor and must not call it here: the application object's initializer runs this
// function, and calling back would re-enter the initialization of the same local static, which is
// undefined in C++.
LibraryDialogs HollendcfgDialogs(CConfigLibApp& (*app)()) {
    LibraryDialogs dialogs;
    dialogs.resource = MakeDialogFactory<CDirectNETCommDialog>();
    dialogs.device = MakeDeviceDialogFactory<CDirectNETDeviceDialog>(app);
    dialogs.item = MakeDialogFactory<CDirectNETItemDialog>();
    return dialogs;
}

}  // namespace qy::cfg::hollend
