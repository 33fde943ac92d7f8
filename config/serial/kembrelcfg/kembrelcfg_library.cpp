/*
 * Builds the identity and the dialog factories from which the application object of the Mitsubishi
 * configuration library is made. The string table is filled in two steps, first with the tooltips
 * written here and then with check messages fetched from the server's protocol code, so dialog and
 * server use the same wording. Both functions run during the construction of the application
 * object.
 */
#include "config/serial/kembrelcfg/kembrelcfg_library.h"

#include "config/serial/kembrelcfg/mitsubishi_comm_dialog.h"
#include "config/serial/kembrelcfg/mitsubishi_device_dialog.h"
#include "config/serial/kembrelcfg/mitsubishi_item_dialog.h"
#include "config/serial/kembrelcfg/kembrelcfg_strings.h"
#include "servers/serial/kembrel/protocol/mitsubishi_status.h"

namespace qy::cfg::kembrel {

ConfigLibraryIdentity KembrelcfgIdentity() {
    using namespace text;
    ConfigLibraryIdentity identity = LibraryIdentity(kServerName, "Kembrel.hlp", kSerialLibraryProcedures, {
         {kTipResourceName, "your name for this communcitaion resource"},
         {kTipPort, "communications port for this resource"},
         {kTipParity, "set the parity (default is no parity)"},
         {kTipDataBits, "set the number of data bits (default is seven)"},
         {kTipStopBits, "set the number of stop bits (default is one)"},
         {kTipBaudRate, "rate of serial communication (default is 9600)"},
         {kTipTimeout, "timeout for read and write requests in milliseconds"},
         {kTipDeviceName, "your name for this device"},
         {kTipCommResource, "resource upon which this device resides"},
         {kTipStation, "station number or address of this device in decimal (00 to FF hex)"},
         {kTipModel, "model number of this Mitsubishi device"},
         {kTipPcNumber, "PC number (applies to A series PLCs only -- use FF for FX devices)"},
         {kTipWait, "wait for message time in milliseconds (enter a value from 0 to 150)"},
         {kTipBatch, "check to allow the server to batch separate items into single transmissions"},
         {kTipItemName, "your name for this item"},
         {kTipDevice, "device upon which this item resides"},
         {kTipCount, "number of data points accessed by this item"},
         {kTipMemoryType, "PLC data type (or device) to access"},
         {kTipHeadAddress, "numeric part of address (decimal or octal notation as noted above)"},
         {kTipLetters, "character part of address (represents memory type selected above)"},
         {kTipOnChange, "update item constantly or when data changes only"},
         {kTipAdviseRate, "the rate at which the advise operation is performed on this item"},
    });
    // The checks' texts are the server's own.
    for (UINT code = text::kFirstCheckText; code <= text::kLastCheckText; ++code) {
        const std::string_view check = mitsubishi::MitsubishiStatusText(code);
        // Codes in the range without a text are skipped, so they get no blank entry. The view is
        // turned into a std::string for the table.
        if (!check.empty()) identity.strings.Set(code, std::string(check));
    }
    return identity;
}

// The accessor is handed on uncalled, because the object it returns is still being initialized
// when this runs. The device factory alone takes it.
LibraryDialogs KembrelcfgDialogs(CConfigLibApp& (*app)()) {
    LibraryDialogs dialogs;
    dialogs.resource = MakeDialogFactory<CKembrelCommDialog>();
    dialogs.device = MakeDeviceDialogFactory<CKembrelDeviceDialog>(app);
    dialogs.item = MakeDialogFactory<CKembrelItemDialog>();
    return dialogs;
}

}  // namespace qy::cfg::kembrel
