/*
 * Assembles what the configuration framework needs to serve this library: the identity with its
 * strings, the hooks that keep gef_cfg.ini in step with the database rows, and the factories of
 * the dialogs. The list hooks receive the rows just listed and fill in missing sections, while the
 * deletion hooks receive a name and remove what the file held for it. The dialogs and the hooks
 * draw on the same string table, so its query and message ids tie the parts together.
 */
#include "config/vendor/durnholtcfg/gef_library.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "config/framework/list_queries.h"
#include "config/framework/query_rows.h"
#include "config/vendor/durnholtcfg/gef_comm_dialog.h"
#include "config/vendor/durnholtcfg/gef_device_dialog.h"
#include "config/vendor/durnholtcfg/gef_item_dialog.h"
#include "config/vendor/durnholtcfg/gef_settings.h"
#include "config/vendor/durnholtcfg/gef_strings.h"
#include "servers/ge-ethernet/toolkit/settings_file.h"

namespace qy::durnholtcfg {
namespace {

// The section of a record whose row was deleted. The toolkit's time-out section is never a record's, and a
// name the file cannot hold has none.
std::function<void(const std::string&)> Forget(const char* ownKey, const char* otherKey) {
    // The lambda keeps the two key pointers, not copies of their text, so they must outlive the
    // identity; the callers here pass the toolkit's constants.
    return [ownKey, otherKey](const std::string& name) {
        // Such a name was never written as a section, and for the time-out section going on would
        // strip the toolkit's own settings. The row is already gone, so there is nothing to
        // report.
        if (name.empty() || SectionNameProblem(name) != NameProblem::None) return;
        if (!ForgetRecord(name, ownKey, otherKey)) {
            throw std::runtime_error("the section [" + name + "] of gef_cfg.ini could not be removed");
        }
    };
}

}  // namespace

// Strings 503 to 519 are tooltips, of which the item dialog's Tools uses 510 to 519. The messages
// holding "%s" take a record name through NamedMessage. The device list query must keep the name
// in column 0 and the address in column 1: DeviceRowNamed reads the first, RepairDeviceSections
// both.
cfg::ConfigLibraryIdentity GefIdentity() {
    cfg::ConfigLibraryIdentity identity = cfg::LibraryIdentity(
        kServerName, "Durnholt.hlp", cfg::kSerialLibraryProcedures,
        {
            // The device list hands out each device's address beside its name.
            {cfg::string_id::kDeviceListQuery, "SELECT [device name],[address] FROM [devices] WHERE [server] = '%s'"},
            {503, "name of this communication resource"},
            {504, "type of port for communication"},
            {505, "name of this device"},
            {506, "type of PLC this device represents"},
            {507, "resource upon which this device resides"},
            {508, "I.P address of this device"},
            {509, "advise rate for data items of this device"},
            {510, "name of this item"},
            {511, "device upon which this item resides"},
            {512, "requested data representation"},
            {513, "the memory or access data region of the item"},
            {514, "offset into the access data region"},
            {515, "byte wise data access"},
            {516, "bit wise data access"},
            {517, "rate of advise operations"},
            {518, "notify only when data has changed value (recommended)"},
            {519, "number of consecutive memory address item represents"},
            {message::kPortNameTaken,
             "A communications  resource  with the name '%s' already exists!\nEnter a new \"Device Name\"."},
            {message::kDeviceNameTaken, "A device with the name '%s' already exists!\nEnter a new \"Port Name\"."},
            {message::kVmeNotSupported, "The VME_PORT type is currently not supported."},
            {message::kAddressMissing, "The device I.P. address is invalid."},
            {message::kNoPort, "The device comm resource selection is invalid."},
            {message::kCpuTypeNeedsUInt, "The item data type must be 2-byte UInt for CPU TYPE reads."},
            {message::kCpuTypeNeedsOne, "The item count for CPU TYPE reads must be one."},
            {message::kStateNeedsUInt, "The item data type must be 2-byte UInt for STATE reads."},
            {message::kStateNeedsOne, "The item count for STATE reads must be one."},
            {message::kNotSupported, "The requested access data type is not yet supported."},
            {57344, "GE Fanuc Ethernet Configuration"},
        });
    // The server's ports are no serial lines: RegisterServer leaves legacy serial resources to their libraries
    // (without this query it migrates none).
    identity.strings.Remove(cfg::string_id::kResourceTableQuery);
    // Listing has a side effect: these hooks may write sections to the file, and they throw when a
    // write fails.
    identity.upkeep.resourcesListed = RepairPortSections;
    identity.upkeep.devicesListed = RepairDeviceSections;
    // The two deletion hooks are mirror images. A port owns the type key and a device the IP
    // address key; each passes the other's key so that a section still carrying it loses only the
    // deleted record's own key.
    identity.upkeep.resourceDeleted = Forget(hct::kTypeKey, hct::kIpAddressKey);
    identity.upkeep.deviceDeleted = Forget(hct::kIpAddressKey, hct::kTypeKey);
    // The configuration utility reads the flag as the number 1.
    identity.attributeTrue = 1;
    return identity;
}

// Gives the factories in the order port, device, item. A new record uses the constructor without a
// name, a stored one passes request.name; an item needs request.device in both cases, because it
// belongs to that device.
cfg::LibraryDialogs GefDialogs(cfg::CommResourceLister ports) {
    using Dialog = std::unique_ptr<cfg::RecordDialog>;
    // The device factory captures ports by copy, since it is called long after this function's
    // parameter is gone.
    return {
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            if (request.isNew) return std::make_unique<CGefCommDlg>(library, database);
            return std::make_unique<CGefCommDlg>(request.name, library, database);
        },
        [ports](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                const cfg::RecordDialogRequest& request) -> Dialog {
            if (request.isNew) return std::make_unique<CGefDeviceDlg>(library, database, ports);
            return std::make_unique<CGefDeviceDlg>(request.name, library, database, ports);
        },
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            if (request.isNew) return std::make_unique<CGefItemDlg>(request.device, library, database);
            return std::make_unique<CGefItemDlg>(request.device, request.name, library, database);
        },
    };
}

// Goes through the library's own entry point rather than the bare query, so missing port sections
// are repaired before the names are handed out. A failed listing throws, so it cannot be mistaken
// for a server without ports. The names come from column 0.
std::vector<std::string> ListedPorts(cfg::CConfigLibApp& app) {
    ComVariant rows;
    if (cfg::GetCommResourceList(app, &rows.get()) != 0) throw std::runtime_error("the ports could not be listed");
    std::vector<std::string> names;
    for (LONG row = 0; row < cfg::RowCount(rows.get()); ++row) names.push_back(cfg::FieldText(rows.get(), 0, row));
    return names;
}

}  // namespace qy::durnholtcfg
