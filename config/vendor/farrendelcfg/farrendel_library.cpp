/*
 * Supplies the two parts from which the Modbus Plus configuration library's app object is built:
 * an identity with its table of texts, and the factories that open its dialogs. The identity is
 * filled in layers, general item check texts first and more exact ones over them, so the order of
 * those steps matters. The factories turn a request into a dialog for a new or an existing record,
 * and only the device dialog is also given the lister of resources. Nothing is kept here between
 * calls.
 */
#include "config/vendor/farrendelcfg/farrendel_library.h"

#include <memory>
#include <utility>

#include "config/serial/rudlowcfg/modbus_data_types.h"
#include "config/vendor/farrendelcfg/modbus_plus_comm_dialog.h"
#include "config/vendor/farrendelcfg/modbus_plus_device_dialog.h"
#include "config/vendor/farrendelcfg/modbus_plus_item_dialog.h"
#include "servers/serial/modbus/modbus_status.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_status.h"

namespace qy::farrendelcfg {

cfg::ConfigLibraryIdentity FarrendelIdentity() {
    // The numbers are the link to the dialogs: CModbusPlusCommDlg::Tools pairs its name control
    // with 1006 and its adapter list with 1008. A number changed here has to be changed there too.
    cfg::ConfigLibraryIdentity identity = cfg::LibraryIdentity(
        kServerName, kHelpFile, cfg::kSerialLibraryProcedures,
        {
            {1006, "name of this communication resource"},
            {1008, "Modbus Plus host adapater number"},
            {1010, "name of this device"},
            {1011, "resource upon which this device resides"},
            {1013, "Modbus Plus transaction path"},
            {1015, "times to retry request before error notification"},
            {1017, "width of registers on device"},
            {1018, "maximum allowable interval for read or write requests to device"},
            {1019, "maximum allowable block transfer of data bytes"},
            {1020, "default rate at which child items are Advised upon"},
            {1027, "name of this item"},
            {1028, "device upon which this item resides"},
            {1029, "phsical address of this item"},
            {1030, "Modbus data reference"},
            {1031, "requested data representation"},
            {1032, "data interpretation"},
            {1033, "rate of advise operations"},
            {1034, "number of consecutive memory address item represents"},
            {1035, "notify only when data has changed value (recommended)"},
            {message::kNoDeviceLimits,
             "Failed to access device information for sanity checks, unable to create item."},
            {message::kRateNotPositive, "The advise rate must be greater than zero."},
            {message::kWidthNotSupported, "The selected register width is not yet supported."},
        });
    // The item checks refuse in the server's words, but for three the dialog says more precisely.
    cfg::rudlow::SetItemCheckTexts(identity.strings, &modbusplus::ModbusPlusStatusText);
    // These three follow SetItemCheckTexts so that they have the last word on their codes.
    // Addresses count from 1, so bytes begin at 1, 9, 17; the last begins at 65529, whose eight
    // bits end at 65536.
    identity.strings.Set(modbus::status::kBitsNotOnByteBoundary,
                         "Address must be on a byte boundary when accessing bit arrays. (1, 9, 17, ..., 65529)");
    identity.strings.Set(modbus::status::kFormatInvalid, "The data format is invalid.");
    identity.strings.Set(modbus::status::kBeyondAddressRange,
                         "The Address, Item Count, and Data Type, combine to exceed the maximum range of "
                         "addressable data. (1 to 65536)");
    // The item attributes carry the on-data-change flag as the number 1.
    identity.attributeTrue = 1;
    return identity;
}

// The lister is moved into the device factory once and from there copied into each dialog, since
// the factory may be called many times.
cfg::LibraryDialogs FarrendelDialogs(cfg::CommResourceLister resources) {
    using Dialog = std::unique_ptr<cfg::RecordDialog>;
    // The entries are matched by position: port, device, item.
    return {
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            // A new record is opened without a name; only the other constructor receives
            // request.name.
            if (request.isNew) return std::make_unique<CModbusPlusCommDlg>(library, database);
            return std::make_unique<CModbusPlusCommDlg>(request.name, library, database);
        },
        [resources = std::move(resources)](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                                           const cfg::RecordDialogRequest& request) -> Dialog {
            if (request.isNew) return std::make_unique<CModbusPlusDeviceDlg>(library, database, resources);
            return std::make_unique<CModbusPlusDeviceDlg>(request.name, library, database, resources);
        },
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            // Both forms need the device, because an item is identified by its device together
            // with its own name.
            if (request.isNew) return std::make_unique<CModbusPlusItemDlg>(request.device, library, database);
            return std::make_unique<CModbusPlusItemDlg>(request.device, request.name, library, database);
        },
    };
}

}  // namespace qy::farrendelcfg
