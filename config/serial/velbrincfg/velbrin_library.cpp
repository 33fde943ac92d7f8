/*
 * Supplies what the generic configuration library needs to act for this server: its names and
 * message texts, and factories for its three record dialogs. The identity is built afresh by value
 * on each call and shares no state. A factory looks at request.isNew to choose between the
 * constructor for an empty record and the one that opens a named record, and hands the dialog to
 * its caller as an owning pointer to the common base.
 */
#include "config/serial/velbrincfg/velbrin_library.h"

#include <memory>
#include <utility>

#include "config/serial/velbrincfg/optomux_comm_dialog.h"
#include "config/serial/velbrincfg/optomux_device_dialog.h"
#include "config/serial/velbrincfg/optomux_item_dialog.h"

namespace qy::velbrincfg {

cfg::ConfigLibraryIdentity VelbrinIdentity() {
    cfg::ConfigLibraryIdentity identity;
    // The server name is given twice, here and under kServerName in the string table below. Change
    // both together.
    identity.serverName = "Velbrin";
    identity.helpFile = "velbrin.hlp";
    identity.supportedProcedures = cfg::kSerialLibraryProcedures;
    cfg::StringTable& strings = identity.strings;
    strings.Set(cfg::string_id::kServerName, "Velbrin");
    // The pair type is spelled out because a range-for cannot deduce an element type from nested
    // braces. Plain numbers and comm_message constants share one id space, so a new row needs an
    // id that no other row has.
    for (const auto& [id, text] : std::initializer_list<std::pair<UINT, const char*>>{
             {1004, "Name of comm resource"},
             {1005, "Port for communications"},
             {1006, "Communications baud rate"},
             {1007, "Timeout in milliseconds for communication transaction."},
             {comm_message::kUnparsable, "The resource string specified in the MOXL is invalid.  Using default values"},
             {comm_message::kPortRepaired, "The port specified in the resource string is invalid.  Using COM1."},
             {comm_message::kBaudRepaired, "The baud rate specified in the resource string is invalid.  Using 9600."},
             {comm_message::kParityRepaired,
              "The parity specified in the resource string is invalid.  Using no parity."},
             {comm_message::kDataBitsRepaired,
              "The data bits specified in the resource string is invalid.  Using 8 data bits."},
             {comm_message::kStopBitsRepaired,
              "The stop bits specified in the resource string is invalid.  Using one stop bit."},
             {comm_message::kTimeoutRepaired,
              "The timeout specified in the resource string is invalid.  Using 1000 msec."},
             {comm_message::kPortRefused, "The specified port is invalid."},
             {comm_message::kBaudRefused, "The specified baud rate is invalid."},
             {comm_message::kTimeoutRefused, "The specified timeout is invalid.\nValid range is 0 to 2147483647"},
             {comm_message::kNameRequired, "A name must be specified"},
             {1010, "Name of device"},
             {1011, "Comm resource device uses"},
             {1012, "Address of device"},
             {1013, "Type of device"},
             {1014, "Number of times to retry on error"},
             {1020, "Name used to refer to point"},
             {1021, "Name of device where point is located"},
             {1022, "Decimal address of point"},
             {1023, "Poll rate"},
             {1024, "Type of point being described"},
             {1025, "Notify on data change"},
             {1026, "Type of temperature prove for a temperature input"},
             {1027, "Clears the value on read"},
             {1028, "Enables averaging on the device and reads average value instead of current value."},
         }) {
        strings.Set(id, text);
    }
    return identity;
}

// The result is filled by position: comm resource, device, item. Swapping two entries can still
// compile, since the lambdas have the same signature, but a request would then open the wrong
// dialog.
cfg::LibraryDialogs VelbrinDialogs(cfg::CommResourceLister lister) {
    using Dialog = std::unique_ptr<cfg::RecordDialog>;
    return {
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            // The name is passed on only for an existing record; a new one starts without it.
            if (request.isNew) return std::make_unique<COptomuxCommDlg>(library, database);
            return std::make_unique<COptomuxCommDlg>(request.name, library, database);
        },
        [lister](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                 const cfg::RecordDialogRequest& request) -> Dialog {
            // The lister was captured by copy because the factory is called after VelbrinDialogs
            // has returned, when a reference to its parameter would dangle. Each dialog made here
            // is given that stored lister.
            if (request.isNew) return std::make_unique<COptomuxDeviceDlg>(library, database, lister);
            return std::make_unique<COptomuxDeviceDlg>(request.name, library, database, lister);
        },
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            // An item belongs to a device, so the device name goes along even for a new item. For
            // an existing one the device comes first and the item name second.
            if (request.isNew) return std::make_unique<COptomuxItemDlg>(request.device, library, database);
            return std::make_unique<COptomuxItemDlg>(request.device, request.name, library, database);
        },
    };
}

}  // namespace qy::velbrincfg
