/*
 * Supplies what makes the generic configuration framework into the Baskel library. BaskelIdentity
 * gives the names, the supported procedures and the string table; BaskelDialogs gives three
 * factories that create the resource, device and item dialogs on request. The two halves meet in
 * the string numbers: the dialogs refer to tooltips and messages by number, and the texts are
 * found in this table.
 */
#include "config/serial/baskelcfg/baskel_library.h"

#include <memory>
#include <utility>

#include "config/serial/baskelcfg/omron_comm_dialog.h"
#include "config/serial/baskelcfg/omron_device_dialog.h"
#include "config/serial/baskelcfg/omron_item_dialog.h"

namespace qy::baskelcfg {

cfg::ConfigLibraryIdentity BaskelIdentity() {
    cfg::ConfigLibraryIdentity identity;
    identity.serverName = "Baskel Host Link";
    identity.helpFile = "baskel.hlp";
    identity.supportedProcedures = cfg::kSerialLibraryProcedures;
    cfg::StringTable& strings = identity.strings;
    // The server name is held twice, in serverName and in the string table, and the two have to
    // stay equal.
    strings.Set(cfg::string_id::kServerName, "Baskel Host Link");
    // The numbers must match those the dialogs use: the resource dialog's tools name 1004 to 1009
    // and 1015, the device dialog's 1010 to 1014. Message numbers are the first number plus the
    // check code less 1, so code 2, a bad baud rate, has its repair notice at 2002 and its refusal
    // at 2012. The repair notices also spell out the value put in, so a changed repair in the
    // resource dialog needs its text changed here.
    for (const auto& [id, text] : std::initializer_list<std::pair<UINT, const char*>>{
             {1004, "User-defined name of communications resource"},
             {1005, "Communications port"},
             {1006, "Baud rate for communications with device"},
             {1007, "Timeout for an I/O transaction"},
             {1008, "Parity for communications with device"},
             {1009, "Data bits for communications with device"},
             {1010, "User-defined name of the device"},
             {1011, "Type of device"},
             {1012, "Configured communications resource to use for I/O"},
             {1013, "Address of the device on the network"},
             {1014, "The maximum number of items that the server will batch"},
             {1015, "Stop bits for communications with device"},
             {1020, "User-defined name of this item"},
             {1021, "Name of the device where this item is located"},
             {1022, "Address of this item on the device"},
             {1023, "Bit number to access (0-based)"},
             {1024, "Number of items of this type to read from the given address"},
             {1025, "Data Type of memory area"},
             {1026, "Advise rate for this item"},
             {1027, "Baskel data area of item"},
             {1028, "Notify only when data changes"},
             {1029, "Perform force set, force reset, or force cancel on write"},
             {kNameRequired, "A name must be specified in the name field."},
             {comm_message::kRepairedFirst, "The port specified in the resource string is invalid.  Using COM1."},
             {comm_message::kRepairedFirst + 1,
              "The baud rate specified in the resource string is invalid.  Using 9600."},
             {comm_message::kRepairedFirst + 2,
              "The parity specified in the resource string is invalid.  Using even parity."},
             {comm_message::kRepairedFirst + 3,
              "The data bits specified in the resource string is invalid.  Using 7 data bits."},
             {comm_message::kRepairedFirst + 4,
              "The stop bits specified in the resource string is invalid.  Using 2 stop bit."},
             {comm_message::kRepairedFirst + 5,
              "The timeout specified in the resource string is invalid.  Using 1000 msec."},
             {comm_message::kRefusedFirst, "The port is invalid."},
             {comm_message::kRefusedFirst + 1, "The baud rate is invalid."},
             {comm_message::kRefusedFirst + 2, "The parity is invalid."},
             {comm_message::kRefusedFirst + 3, "The data bits are invalid."},
             {comm_message::kRefusedFirst + 4, "The stop bits are invalid."},
             {comm_message::kRefusedFirst + 5, "The timeout is invalid.\nValid range is 0 to 2147483647"},
         }) {
        strings.Set(id, text);
    }
    return identity;
}

// Each factory returns a dialog the caller owns. The stated return type is needed because the
// lambdas create derived dialogs and hand them out as the base.
cfg::LibraryDialogs BaskelDialogs(cfg::CommResourceLister lister) {
    using Dialog = std::unique_ptr<cfg::RecordDialog>;
    // The factories are matched by position: resource, device, item. They share one signature, so
    // a swapped pair would still compile and open the wrong dialog.
    return {
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            // The constructor chosen decides the mode: without a name the dialog starts a new
            // record, with request.name it opens that one.
            if (request.isNew) return std::make_unique<COmronCommDlg>(library, database);
            return std::make_unique<COmronCommDlg>(request.name, library, database);
        },
        [lister](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                 const cfg::RecordDialogRequest& request) -> Dialog {
            // The lister is captured by value because the factory outlives this call, and each
            // dialog gets its own copy.
            if (request.isNew) return std::make_unique<COmronDeviceDlg>(library, database, lister);
            return std::make_unique<COmronDeviceDlg>(request.name, library, database, lister);
        },
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            // The device is passed in both modes, since an item belongs to a device even before it
            // has a name.
            if (request.isNew) return std::make_unique<COmronItemDlg>(request.device, library, database);
            return std::make_unique<COmronItemDlg>(request.device, request.name, library, database);
        },
    };
}

}  // namespace qy::baskelcfg
