/*
 * Builds the Modbus library's texts once, with its own tooltips and messages laid over the
 * framework's, and serves them to two users. RudlowIdentity puts them into the identity the
 * library app is made from, and RudlowDialogLibrary gives their address to the dialogs, together
 * with the same server name and help file. Both rest on the one table in RudlowStrings, so a text
 * changed there changes in both places.
 */
#include "config/serial/rudlowcfg/rudlow_strings.h"

#include <string>
#include <utility>

#include "config/serial/rudlowcfg/modbus_data_types.h"
#include "servers/serial/modbus/modbus_status.h"

namespace qy::cfg::rudlow {

// The first call runs the lambda and later calls return the same object. Initialising a local
// static is guarded by the language, so threads that make the first call together wait for one
// build.
const StringTable& RudlowStrings() {
    static const StringTable strings = [] {
        // Starting from the framework's table keeps its texts for ids that this library does not
        // set.
        StringTable table = FrameworkStrings();
        // Tooltips run from 1004 to 1035 without a gap. The dialog tests compare several of these
        // texts letter for letter, so a changed wording here needs the same change there.
        const std::pair<UINT, const char*> own[] = {
            {cfg::string_id::kServerName, kServerName},
            // The communication-resource dialog's tooltips.
            {1004, "name of this communcitaion resource"},
            {1005, "comm port for this resource"},
            {1006, "no parity (Modbus default)"},
            {1007, "odd parity"},
            {1008, "even parity"},
            {1009, "one stop bit (Modbus default)"},
            {1010, "one point five stop bits"},
            {1011, "two stop bits"},
            {1012, "rate of serial communication"},
            {1013, "maximum allowable interval for read or write requests"},
            {1014, "seven data bits"},
            {1015, "eight data bits (Modbus default)"},
            // The device dialog's tooltips and messages.
            {1016, "name of this device"},
            {1017, "times to retry before error notification"},
            {1018, "slave address of device"},
            {1019, "maximum allowable interval for read or write requests to device"},
            {1020, "width of registers on device"},
            {1021, "resource upon which this device resides"},
            {1022, "maximum allowable block transfer of discrete inputs"},
            {1023, "maximum allowable block transfer of coils"},
            {1024, "maximum allowable block transfer of input registers"},
            {1025, "maximum allowable block transfer of holding registers"},
            {1026, "default rate at which child items are Advised upon"},
            {45006, "The advise rate must be greater than zero."},
            {45007, "The selected register width is not yet supported."},
            {string_id::kRateRange, "The advise rate must be from 1 to 2147483647 milliseconds."},
            {string_id::kChooseResource, "Choose a comm resource from the list."},
            // The item dialog's tooltips and messages.
            {1027, "name of this item"},
            {1028, "device upon which this item resides"},
            {1029, "phsical address of this item"},
            {1030, "requested data representation"},
            {1031, "Modbus data reference"},
            {1032, "notify only when data has changed value (recommended)"},
            {1033, "rate of advise operations"},
            {1034, "data interpretation"},
            {1035, "number of consecutive memory address item represents"},
            {string_id::kNoDeviceLimits, "Failed to access device information for sanity checks, unable to create item."},
            {string_id::kChooseBaudRate, "Choose a baud rate from the list."},
            {string_id::kChoosePort, "Choose a comm port from the list."},
            {string_id::kReadIntervalRefused, "The Read Interval (msec) must be from 0 to 2147483647."},
            {string_id::kPortRefused, "The Comm Port's name is longer than the server reads."},
        };
        for (const auto& [id, text] : own) table.Set(id, text);
        // The item checks read as the device server's own texts.
        SetItemCheckTexts(table, &modbus::ModbusStatusText);
        return table;
    }();
    return strings;
}

// Returns a fresh identity on each call, while the strings come from the shared table.
ConfigLibraryIdentity RudlowIdentity() {
    ConfigLibraryIdentity identity;
    identity.serverName = kServerName;
    identity.helpFile = kHelpFile;
    identity.supportedProcedures = kSerialLibraryProcedures;
    identity.strings = RudlowStrings();
    return identity;
}

// The dialog library is given the table's address, so the table has to outlive it. Evaluating this
// initialiser completes the table first, and statics are destroyed in reverse order of completion,
// so the table goes last.
const DialogLibrary& RudlowDialogLibrary() {
    static const DialogLibrary library{kServerName, kHelpFile, &RudlowStrings()};
    return library;
}

}  // namespace qy::cfg::rudlow
