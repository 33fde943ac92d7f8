/*
 * Turns the rows of the configuration database into devices and I/O points, and tears them down
 * again. OpenConfigDatabase binds one process-wide set of dispatch objects that the later steps
 * share, so it has to succeed before FindServerRecord, LoadDevices or LoadItems;
 * CloseConfigDatabase unbinds them. Both loaders pass a query and a per-row function to LoadRows,
 * which walks the recordset and turns exceptions into status codes; the row function asks a unit
 * hook for the object and files the outcome in a tag table. ReleaseServerObjects uses none of the
 * dispatch objects.
 */
#include "framework/configload/config_load.h"

#include <exception>
#include <new>

#include "framework/completions/asynch_cb_completion.h"
#include "framework/managers/comm_mgr.h"
#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"
#include "framework/objects/device.h"
#include "framework/api/exports_gate.h"
#include "framework/objects/io_point.h"
#include "framework/objects/object_manager.h"
#include "framework/api/server_app.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/objects/tag_tables.h"
#include "framework/base/vartypes.h"
#include "platform/com/dispatch.h"
#include "platform/win32/registry.h"

namespace qy {
namespace {

constexpr const char* kActiveDatabaseKey = "SOFTWARE\\Tarvex\\QY-Servers";
constexpr const char* kActiveDatabaseValue = "Active MOXL";
constexpr std::size_t kMaxDatabasePath = 260;
constexpr SHORT kDynaset = 2;

// The dispatch objects of the load: unbound except while InitializeVEXAServer runs.
struct ConfigObjects {
    IManager manager;
    IVEXAServers servers;
    IVEXADevices devices;
    IVEXAItems items;
};

ConfigObjects& Objects() {
    static ConfigObjects objects;
    return objects;
}

void ReleaseRowObjects() {
    ConfigObjects& objects = Objects();
    objects.items.ReleaseDispatch();
    objects.devices.ReleaseDispatch();
    objects.servers.ReleaseDispatch();
}

void ReleaseAll() {
    ReleaseRowObjects();
    Objects().manager.ReleaseDispatch();
}

// Empty and NULL fields give an empty string, a byte array is taken over byte by byte with
// embedded zeros kept, and anything else goes through the dispatch conversion.
std::string TextOf(const VARIANT& value) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        return {};
    }
    if (value.vt == (VT_ARRAY | VT_UI1)) {
        // These starting values make the loop run zero times if neither bound can be read. Bounds
        // are inclusive: 0 and 2 give three bytes.
        LONG lower = 0;
        LONG upper = -1;
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        std::string bytes;
        for (LONG i = lower; i <= upper; ++i) {
            BYTE b = 0;
            SafeArrayGetElement(value.parray, &i, &b);
            bytes.push_back(static_cast<char>(b));
        }
        return bytes;
    }
    std::string text;
    if (FAILED(DispatchArg<std::string>::Read(value, text))) {
        throw CdbException(DISP_E_TYPEMISMATCH);
    }
    return text;
}

// Empty and NULL fields read as zero, so a missing count or rate does not stop the load; a value
// that cannot be converted throws.
template <class T>
T NumberOf(const VARIANT& value) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        return T{};
    }
    T number{};
    const HRESULT hr = DispatchArg<T>::Read(value, number);
    if (FAILED(hr)) {
        throw CdbException(hr);
    }
    return number;
}

std::string Text(CdbRecordset& row, LONG field) { return TextOf(row.GetField(field).get()); }

template <class T>
T Number(CdbRecordset& row, LONG field) {
    return NumberOf<T>(row.GetField(field).get());
}

// The server's name goes into the query text: a quote in it must not end the literal.
std::string Quoted(const std::string& text) {
    // A'B becomes 'A''B', which SQL reads as one literal containing a single quote.
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

// Runs one loader over the rows of a query; fileRow(row) files one row. Exceptions become the loader's
// status: no memory 32835, anything else 32832.
template <class FileRow>
DWORD LoadRows(const std::string& sql, FileRow&& fileRow) noexcept {
    try {
        CdbRecordset rows;
        // No recordset to attach counts as a query without rows, hence success and not a failure.
        if (!rows.Attach(Objects().manager.OpenRecordset(sql, kDynaset))) {
            return status::kSuccess;
        }
        if (!rows.GetEOF()) {
            rows.MoveFirst();
        }
        while (!rows.GetEOF()) {
            // fileRow must leave the recordset on its row, or MoveNext would skip or repeat one.
            // An exception from it ends the walk, and rows filed before it stay filed.
            fileRow(rows);
            rows.MoveNext();
        }
        rows.Close();
        return status::kSuccess;
    } catch (const std::bad_alloc&) {
        return status::kOutOfMemory;
    } catch (...) {
        return status::kConfigDatabaseFailed;
    }
}

}  // namespace

DeviceRow ReadDeviceRow(CdbRecordset& row) {
    return DeviceRow{Text(row, 0), Text(row, 2), Text(row, 3), Text(row, 7), Text(row, 8)};
}

ItemRow ReadItemRow(CdbRecordset& row) {
    ItemRow item;
    item.tag = Text(row, 0);
    item.device = Text(row, 1);
    item.nativeType = TheVARTYPEMap().Lookup(Text(row, 3));
    item.itemString = Text(row, 5);
    item.onChange = Number<SHORT>(row, 7);
    item.rate = Number<double>(row, 8);
    item.count = Number<LONG>(row, 9);
    // The stored signed value keeps its 16 bits: -1 becomes 65535.
    item.access = static_cast<WORD>(Number<SHORT>(row, 10));
    return item;
}

std::string ReadActiveDatabasePath() {
    std::string path;
    // A path of 260 characters still passes; 261 gives the same empty result as a missing value.
    if (RegGetString(HKEY_LOCAL_MACHINE, kActiveDatabaseKey, kActiveDatabaseValue, path) != ERROR_SUCCESS ||
        path.size() > kMaxDatabasePath) {
        return {};
    }
    return path;
}

DWORD OpenConfigDatabase() noexcept {
    ConfigObjects& objects = Objects();
    const std::pair<const char*, DispatchDriver*> bindings[] = {
        {"QYMOXL.IManager", &objects.manager},
        {"QYMOXL.IVEXAServers", &objects.servers},
        {"QYMOXL.IVEXADevices", &objects.devices},
        {"QYMOXL.IVEXAItems", &objects.items},
    };
    for (const auto& [progId, wrapper] : bindings) {
        // Objects still bound from an earlier call are kept, but one failure releases these too,
        // so the caller is not left with a partial set.
        if (!wrapper->IsBound() && !AttachDispatchByProgID(progId, *wrapper)) {
            ReleaseAll();
            return status::kConfigDatabaseFailed;
        }
    }
    try {
        objects.manager.OpenDatabase(ReadActiveDatabasePath(), nullptr);
    } catch (...) {
        ReleaseAll();
        return status::kConfigDatabaseFailed;
    }
    // The database engine lives in the configuration database's own library, which stays loaded while its
    // objects are bound: there is no separate engine library to keep in memory.
    return status::kSuccess;
}

DWORD FindServerRecord(const std::string& server) noexcept {
    try {
        Objects().servers.Select(FALSE, server);
        return status::kSuccess;
    } catch (...) {
        return status::kServerNotConfigured;
    }
}

DWORD LoadDevices(const std::string& server) noexcept {
    CDeviceTagTable& devices = TheDeviceTagTable();
    return GuardStatus([&] {
        return LoadRows("SELECT * FROM Devices WHERE Server = " + Quoted(server), [&](CdbRecordset& row) {
        const std::string name = Text(row, 0);
        CDevice* device = nullptr;
        // The first row with a name wins; a later duplicate is ignored. A failing hook does not
        // stop the load, because its status is filed with the name and the next row follows.
        if (devices.Lookup(name, device) == status::kTagNotFound) {
            const DWORD status = hook::NewDevice(row, device);
            devices.Insert(name, device, status);
        }
        });
    });
}

DWORD LoadItems(const std::string& server) noexcept {
    CIOPointTagTable& points = TheIOPointTagTable();
    return GuardStatus([&] {
        return LoadRows("SELECT * FROM Items WHERE Server = " + Quoted(server), [&](CdbRecordset& row) {
        const ItemRow item = ReadItemRow(row);
        CIOPoint* point = nullptr;
        if (points.Lookup(item.tag, item.device, point) != status::kTagNotFound) {
            return;
        }
        // A count no buffer can hold is refused here, for every unit alike, before a hook sizes anything.
        DWORD status = CheckElementCount(item.count, item.nativeType);
        // A refused count leaves point null and skips the hook, yet the row is still filed so that
        // the refusal's status is kept.
        if (status == status::kSuccess) {
            status = hook::NewIOPointFromRecord(row, point);
        }
        points.Insert(item.tag, point, status);
        });
    });
}

// Also usable when nothing was bound or opening failed: an unbound manager is left alone and the
// result is still 0.
DWORD CloseConfigDatabase() noexcept {
    ReleaseRowObjects();
    IManager& manager = Objects().manager;
    if (manager.IsBound()) {
        try {
            manager.CloseDatabase();
        } catch (...) {
            // Closing is best effort: the objects are released all the same.
        }
        manager.ReleaseDispatch();
    }
    return status::kSuccess;
}

DWORD ReleaseServerObjects() noexcept {
    // Managers go first because stopping them still produces final results, which need the
    // callback thread and the client lists to be there.
    DestroyAllCommMgrs();
    StopAsynchCallbackThread();
    TheVEXASrvrDLL().DetachAllClients();
    CWZObjectMgr::Global().DestroyAll();
    TheIOPointTagTable().RemoveAll();
    TheDeviceTagTable().RemoveAll();
    return status::kSuccess;
}

}  // namespace qy
