/*
 * Gives the configuration framework what is particular to the RSLinx server: an identity with its
 * strings and settings, and the factories of its dialogs. The identity carries MirrorDrivers as
 * its resource list, which asks RSLinx for its drivers, adds the missing rows to the database and
 * then hands the names out as an array. Rows are only added: a driver that RSLinx no longer
 * reports keeps its row. The factories get their driver and device lists as functions from the
 * caller, so a test can supply its own.
 */
#include "config/vendor/wenlowcfg/wenlow_library.h"

#include <exception>
#include <memory>

#include "config/framework/dialog/record_values.h"
#include "config/framework/transaction.h"
#include "config/vendor/wenlowcfg/ab_device_dialog.h"
#include "config/vendor/wenlowcfg/ab_resource_dialog.h"
#include "config/vendor/wenlowcfg/rslinx_drivers.h"
#include "platform/com/dispatch.h"
#include "platform/ui/ui_services.h"
#include "servers/vendor/allen-bradley/protocol/ab_settings.h"

namespace qy::wenlowcfg {
namespace {

// A control's tool tip is the string numbered 20000 plus the control's id, so control 1015 has
// string 21015. The device and item dialogs share one string table, so two controls with the same
// id would claim the same string.
constexpr UINT kToolTipBase = 20000;

// The rows of the drivers that have none, made in one transaction: a failure leaves every row as it was.
void MirrorRows(cfg::ConfigDatabase& database, const std::string& server, const std::vector<std::string>& drivers) {
    const IGenericResource& resources = database.GenericResource();
    cfg::Transaction transaction(database.Manager());
    for (const std::string& driver : drivers) {
        bool present = true;
        try {
            // With FALSE, Select looks for a row and throws when there is none; with TRUE, below,
            // it makes one. Name and server are looked up together, so a row of the same name
            // under another server's type does not count as present.
            resources.Select(FALSE, driver, server);
        } catch (const DispatchException&) {
            present = false;
        }
        if (present) continue;
        resources.Select(TRUE, driver, server);
        // SetType names no row: it works on the one just selected, so nothing may be selected in
        // between.
        resources.SetType(server);
    }
    // An exception in the loop skips this line and the transaction is undone on the way out. If
    // AB_NEW-1 is accepted and AB_BAD refused, neither row stays.
    transaction.Commit();
}

// The names as a two-dimensional array of 1 x n BSTRs, index (0, i); an EMPTY VARIANT when it cannot be made.
ComVariant NameArray(const std::vector<std::string>& names) {
    ComVariant result;
    // The first dimension is the field and the second the row, both counted from 0: three drivers
    // make 1 x 3, with the last name at (0, 2). An empty list still makes an array, 1 x 0, which
    // callers can tell from the EMPTY of a failure.
    const SAFEARRAYBOUND bounds[] = {{1, 0}, {static_cast<ULONG>(names.size()), 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (array == nullptr) return result;
    HRESULT hr = S_OK;
    for (LONG i = 0; SUCCEEDED(hr) && i < static_cast<LONG>(names.size()); ++i) {
        ComVariant name;
        hr = DispatchArg<std::string>::Write(names[static_cast<std::size_t>(i)], *name.Receive());
        const LONG indices[] = {0, i};
        // SafeArrayPutElement stores a copy, so name frees its own string at the end of each
        // round.
        if (SUCCEEDED(hr)) hr = SafeArrayPutElement(array, indices, &name.get());
    }
    if (FAILED(hr)) {
        // Nothing owns the array until result takes it below, so it is destroyed by hand here,
        // along with the names already put in.
        SafeArrayDestroy(array);
        return result;
    }
    result.Receive()->vt = VT_ARRAY | VT_VARIANT;
    result.get().parray = array;
    return result;
}

}  // namespace

UINT ToolTipText(int control) { return kToolTipBase + static_cast<UINT>(control); }

// Settings may be stored as bytes or as text. Bytes are tried first and decoded by the server's
// own protocol code; nullopt for EMPTY or NULL means that the device has no settings stored.
std::optional<std::string> DeviceSettingsText(const VARIANT& settings) {
    if (settings.vt == VT_EMPTY || settings.vt == VT_NULL) return std::nullopt;
    if (const std::optional<std::vector<BYTE>> bytes = cfg::SettingsBytes(settings)) {
        return ab::SettingsTextFromBytes(*bytes);
    }
    return cfg::SettingsText(settings);
}

// Answers 0 on success, 1 without a database connection and 32800 when the drivers, the rows or
// the array fail. rows may be null, and then only the database is brought up to date. Otherwise it
// must hold an initialised VARIANT, as it is cleared before the first return and stays EMPTY on
// failure.
DWORD MirrorDrivers(cfg::CConfigLibApp& app, VARIANT* rows) {
    // The list is made first, as the utility expects: RSLinx is asked (and its failures shown) on every call.
    RSLinxDriverList drivers;
    if (rows != nullptr) VariantClear(rows);
    if (!app.IsConnected()) return 1;
    if (drivers.Refresh() != 0) return 32800;
    try {
        MirrorRows(app.Database(), app.ServerName(), drivers.Names());
    } catch (const std::exception& error) {
        // No exception leaves this function, as its caller expects a number. One that carries a
        // text is shown in a box first.
        ui::ReportError(error, ui::MB_ICONEXCLAMATION);
        return 32800;
    } catch (...) {
        return 32800;
    }
    // The rows are committed by now: if the array fails, they stay, and the next call finds them
    // present.
    ComVariant names = NameArray(drivers.Names());
    if (names.vt() == VT_EMPTY) return 32800;
    // Detach passes the array to the caller, who has to clear it.
    if (rows != nullptr) *rows = names.Detach();
    return 0;
}

cfg::ConfigLibraryIdentity WenlowIdentity() {
    using namespace device_control;
    namespace item = item_control;
    cfg::ConfigLibraryIdentity identity = cfg::LibraryIdentity(
        kServerName, "AllenBra.hlp", kSupportedProcedures,
        {
            {ToolTipText(kName), "logical name of device"},
            {ToolTipText(kDriver), "RSLinx communication driver name"},
            {ToolTipText(kType), "type of PLC"},
            {ToolTipText(kStation), "PLC station address"},
            {ToolTipText(kRate), "default advise poll rate"},
            {ToolTipText(kConnection), "network connection type"},
            {ToolTipText(kBridge), "bridge address 1-376 (octal)"},
            {ToolTipText(kLink), "destination link ID 0-177777 (octal)"},
            {ToolTipText(kGateway), "gateway to final DH485 link 1-376 (octal)"},
            {ToolTipText(kPushwheel), "pushwheel number 0-8 (decimal)"},
            {ToolTipText(kModule), "module type"},
            {ToolTipText(kChannel), "channel number 0,2,3"},
            {ToolTipText(kEthernet), "ethernet interface station number 0-77 (octal)"},
            {ToolTipText(kKa), "bridge requires 1785-KA addressing mode"},
            {ToolTipText(kBlockOptimization), "enable block advise optimization"},
            {ToolTipText(kMaxBlock), "max size of optimized block I/O"},
            {ToolTipText(kMaxGap), "max gap between optimized blocks"},
            {ToolTipText(item::kRate), "item advise rate (milliseconds)"},
            {ToolTipText(item::kDevice), "logical device that item belongs to"},
            {ToolTipText(item::kReadOnly), "item is read only"},
            {ToolTipText(item::kOnChange), "update only on change of item value"},
            {ToolTipText(item::kBigEndian), "big endian byte ordering of strings"},
            {ToolTipText(item::kLittleEndian), "little endian byte ordering of strings"},
            {ToolTipText(item::kName), "logical name of item"},
            {ToolTipText(item::kType), "item value result data type"},
            {ToolTipText(item::kCount), "number of items beginning at item address"},
            {ToolTipText(item::kAddress), "item beginning address"},
        });
    // The server's resources are RSLinx drivers, never serial lines: RegisterServer migrates none, and writes
    // no server flag. Its configuration-tool path is the running program's file, as for every library: the
    // configuration utility is the program here, there being no utility module to name.
    identity.strings.Remove(cfg::string_id::kResourceTableQuery);
    identity.writesServerFlag = false;
    // GetCommResourceList answers through this function, so MirrorDrivers' numbers are what its
    // callers see.
    identity.commResourceList = MirrorDrivers;
    // The configuration utility reads notify on change as the number 1.
    identity.attributeTrue = 1;
    return identity;
}

cfg::LibraryDialogs WenlowDialogs(cfg::CommResourceLister drivers, DeviceLister devices) {
    using Dialog = std::unique_ptr<cfg::RecordDialog>;
    // The order counts: resource, device, item. Each call makes a new dialog that belongs to the
    // caller, and the lists are captured by value because the factories outlive this function.
    return {
        [](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
           const cfg::RecordDialogRequest& request) -> Dialog {
            return std::make_unique<CABResourceDlg>(library, database, request.isNew);
        },
        [drivers](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                  const cfg::RecordDialogRequest& request) -> Dialog {
            // The name is optional: without one the dialog is for a new record. The item dialog
            // below follows the same rule and also needs the device it belongs to.
            return std::make_unique<CABDeviceDlg>(library, database, drivers, cfg::ExistingRecordName(request));
        },
        [devices](const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                  const cfg::RecordDialogRequest& request) -> Dialog {
            return std::make_unique<CABItemDlg>(library, database, devices, request.device,
                                                cfg::ExistingRecordName(request));
        },
    };
}

}  // namespace qy::wenlowcfg
