/*
 * Supplies what the Torwick configuration library is assembled from: its identity, including the
 * tooltip texts, and one factory for each of its three record dialogs. A factory chooses the
 * constructor by request.isNew, so a new record opens without a name and an existing one is opened
 * by request.name. The dialogs refer to the tooltips by number alone, which ties their Tools lists
 * and the communication layout to the string table here.
 */
#include "config/serial/torwickcfg/torwick_library.h"

#include <memory>
#include <utility>

#include "config/serial/torwickcfg/torwick_comm_dialog.h"
#include "config/serial/torwickcfg/torwick_device_dialog.h"
#include "config/serial/torwickcfg/torwick_item_dialog.h"

namespace qy::torwickcfg {

cfg::ConfigLibraryIdentity TorwickIdentity() {
    cfg::ConfigLibraryIdentity identity;
    identity.serverName = "TORWICK";
    identity.helpFile = "torwick.hlp";
    identity.supportedProcedures = cfg::kSerialLibraryProcedures;
    // A reference into identity, so the Set calls fill the table that is returned; a copy would be
    // lost at the end of the function.
    cfg::StringTable& strings = identity.strings;
    // The server name is held twice, as a field and as a string, and the two should change
    // together.
    strings.Set(cfg::string_id::kServerName, "TORWICK");
    // The numbers are those the dialogs pair with their controls: 1021, for example, belongs to
    // the slave address edit of the device dialog. A new tooltip needs an entry both here and in
    // its dialog.
    for (const auto& [id, text] : std::initializer_list<std::pair<UINT, const char*>>{
             {1004, "The name of the communication resource"},
             {1005, "The time out for any operation on the communication resource"},
             {1006, "The physical address of the item on the Slave"},
             {1007, "The data type of the item"},
             {1008, "The rate at which the item value is updated"},
             {1009, "The default Advise rate of all the items of this device"},
             {1010, "The number of items to be read at a time ( Block read )"},
             {1011, "The read mode for this IOPoint ( Always  PACKED )"},
             {1013, "Parity used for the COM port ( Always Even )"},
             {1015, "Data Bits for the COM port ( Always 8 )"},
             {1016, "COM port of the Resource"},
             {1017, "Baud rate of the COM port"},
             {1018, "Stop Bits for the COM port ( Always 2 )"},
             {1019, "Name of this device"},
             {1020, "Resource upon which this device resides"},
             {1021, "The Slave address of the device ( Always between 0 and 15 )"},
             {1022, "The number of times an operation is performed before giving up"},
             {1023, "Name of this item"},
             {1025, "Device upon which this item resides"},
         }) {
        strings.Set(id, text);
    }
    return identity;
}

cfg::LibraryDialogs TorwickDialogs(cfg::CommResourceLister lister) {
    using Dialog = std::unique_ptr<cfg::RecordDialog>;
    // Position decides which record kind a factory serves: resource, device, item. All three
    // lambdas take the same parameters and return the same type, so their signatures do not reveal
    // a changed order.
    return {
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            if (request.isNew) return std::make_unique<CTorwickCommDlg>(library, database);
            return std::make_unique<CTorwickCommDlg>(request.name, library, database);
        },
        [lister](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                 const cfg::RecordDialogRequest& request) -> Dialog {
            // The lambda owns a copy of the lister and passes a further copy to each dialog, so it
            // can be called repeatedly after TorwickDialogs has returned.
            if (request.isNew) return std::make_unique<CTorwickDeviceDlg>(library, database, lister);
            return std::make_unique<CTorwickDeviceDlg>(request.name, library, database, lister);
        },
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            // An item is identified within its device, so request.device is needed in both cases;
            // request.name is used only for an existing item.
            if (request.isNew) return std::make_unique<CTorwickItemDlg>(request.device, library, database);
            return std::make_unique<CTorwickItemDlg>(request.device, request.name, library, database);
        },
    };
}

}  // namespace qy::torwickcfg
