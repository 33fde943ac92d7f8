/*
 * Supplies the two things the configuration framework needs from this library: its identity with
 * the message texts, and the factories that open its resource, device and item dialogs. The texts
 * are looked up by number, both through LoadText and by the dialogs' message boxes and help
 * entries, so the IDs tie this table to the dialog code. The factories pass on the listers and the
 * boards object they were given, and each picks a constructor by whether the request is for a new
 * record.
 */
#include "config/vendor/sarnetcfg/sarnet_library.h"

#include <memory>

#include "config/vendor/sarnetcfg/applicom_comm_dialog.h"
#include "config/vendor/sarnetcfg/applicom_item_dialog.h"
#include "config/vendor/sarnetcfg/sarnet_strings.h"

namespace qy::sarnetcfg {

// Gives an empty string when the dialog library carries no string table, so callers can show the
// result without a test of their own.
std::string LoadText(const cfg::DialogLibrary& library, UINT id) {
    return library.strings != nullptr ? library.strings->Load(id) : std::string();
}

cfg::ConfigLibraryIdentity SarnetIdentity() {
    // The IDs are shared with other code. 506 to 511 are the item dialog's help texts, and 32946
    // to 32956 equal the codes its address check returns, which are passed to LoadText unchanged:
    // a refusal of 32954 shows the bit position text. Renumbering an entry here would leave its
    // code without a message. Texts with placeholders take the resource name first, then the board
    // number or device name.
    return cfg::LibraryIdentity(
        kServerName, "sarnet.hlp", cfg::kSerialLibraryProcedures,
        {
            {message::kLocalBoardTaken,
             "The resource '%s' for board %d is already configured for local mode!\r\nOnly one local mode resource "
             "can exist per Applicom board."},
            {message::kLocalDeviceTaken,
             "The resource '%s' is in local mode and already has a device, '%s', configured!\r\nOnly one device may "
             "exist per local mode resource."},
            {message::kResourceRequired, "You must specify the communications resource for this device."},
            {message::kNameRequired, "You must enter a name!"},
            {message::kResourceDefaults, "One or more Applicom resource attributes is invalid!  Using default settings."},
            {message::kDeviceDefaults, "One or more Applicom device attributes is invalid!  Using default settings."},
            {message::kResourceUnreadable,
             "The settings of the resource '%s' cannot be read.\nChoose another resource or correct this one."},
            {506, "name of this item"},
            {507, "device name upon which this item resides"},
            {508, "definition that specifies the type and location of this item"},
            {509, "rate of advise operations"},
            {510, "notify only when data has changed value (recommended)"},
            {511, "status of the Item Address entry"},
            {512, "name of this device"},
            {513, "resource name upon which this device resides"},
            {514, "Applicom Equipment ID assigned in PCCONF"},
            {515, "default rate at which child items are Advised upon"},
            {516, "status of the Equipment ID entry"},
            {517, "Item Address syntax for child items"},
            {518, "name of this communication resource"},
            {519, "board ID as configured by DIP switches on the board"},
            {520, "access mode to on-board database"},
            {521, "physical channel number"},
            {522, "status of the selected board ID, mode, and channel"},
            {32946, "The item address is too long."},
            {32947, "The number of fields in the item address are above the maximum."},
            {32948, "Invalid item adress."},
            {32949, "Invalid number of values requested."},
            {32950, "Invalid number of values per matrix row."},
            {32951, "The item address suffix is invalid."},
            {32952, "The odd item adress is invalid."},
            {32953, "An internal variable of the item address is invalid."},
            {32954, "A bit position in the item address is invalid."},
            {32955, "Unknown item address syntax."},
            {32956, "The item address is valid, but currently unsupported."},
        });
}

cfg::LibraryDialogs SarnetDialogs(cfg::CommResourceLister resources, DeviceLister devices,
                                  const ApplicomBoards& boards) {
    using Dialog = std::unique_ptr<cfg::RecordDialog>;
    // The factories outlive this call, so the listers are copied into them, but the boards object
    // is held by address only. It has to outlive the factories and also the dialogs they make,
    // since CDeviceDialog keeps a reference to it.
    const ApplicomBoards* board = &boards;
    // The order is resource, device, item. The three factories share one signature, so the
    // compiler would not notice two of them being swapped.
    return {
        [resources, board](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                           const cfg::RecordDialogRequest& request) -> Dialog {
            if (request.isNew) return std::make_unique<CCommDialog>(library, database, resources, *board);
            return std::make_unique<CCommDialog>(request.name, library, database, resources, *board);
        },
        [resources, devices, board](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                                    const cfg::RecordDialogRequest& request) -> Dialog {
            // A new record has no stored name to load, so request.name is left out; the longer
            // constructor takes it to find the existing device.
            if (request.isNew) return std::make_unique<CDeviceDialog>(library, database, resources, devices, *board);
            return std::make_unique<CDeviceDialog>(request.name, library, database, resources, devices, *board);
        },
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            // An item belongs to a device, so the device is passed in both cases. In the call for
            // an existing item both leading arguments are strings, device before item, and a swap
            // would still compile.
            if (request.isNew) return std::make_unique<CItemDialog>(request.device, library, database);
            return std::make_unique<CItemDialog>(request.device, request.name, library, database);
        },
    };
}

}  // namespace qy::sarnetcfg
