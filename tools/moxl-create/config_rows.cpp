/*
 * Lists and edits the servers, communication resources, devices and items of a configuration
 * database through five dispatch objects attached in the constructor. Reads run SQL through Query
 * and turn the fields into plain rows. Writes select or create a row on one of the objects and
 * then call its setters, which act on the selected row, so the order matters. Each change first
 * checks that the rows it depends on exist and then runs in InTransaction, so it is kept whole or
 * not at all. Expected failures leave as RowError with a sentence for the user; others pass
 * through unchanged.
 */
#include "tools/moxl-create/config_rows.h"

#include <algorithm>
#include <cstdio>

#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "platform/com/com_api.h"
#include "platform/com/oleauto.h"
#include "platform/com/variant_values.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/win32/registry.h"

namespace qy::moxltool {
namespace {

// Recordsets are read-only copies: the type makes no difference, the configuration libraries pass this one.
constexpr SHORT kSnapshot = 4;
constexpr const char* kCategory = "VEXA";

// The cast gives null for any exception that is not a DispatchException, and such an error never
// counts as a duplicate.
bool IsDuplicate(const std::exception& error) {
    const auto* dispatch = dynamic_cast<const DispatchException*>(&error);
    return dispatch != nullptr && dispatch->Scode() == moxl::kDuplicateRowScode;
}

// The database's own words for a failure, for the cases this file has no better sentence for.
std::string Reason(const std::exception& error) {
    if (const auto* dispatch = dynamic_cast<const DispatchException*>(&error)) {
        char code[16];
        // The cast to unsigned makes a negative code print as its eight hex digits, such as
        // 0x8002000A. That is ten characters and a closing zero, which fits the 16 bytes.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(dispatch->Scode()));
        return dispatch->Description().empty() ? std::string("error ") + code : dispatch->Description();
    }
    return error.what();
}

// Runs a Select that must find its row; the sentence when it does not.
template <class Select>
void MustFind(Select&& select, const std::string& missing) {
    // A Select that fails with any standard exception other than bad_alloc is reported as a
    // missing row, and the original error text is dropped. The bad_alloc handler has to stand
    // first, because the general one would catch it too.
    try {
        select();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw RowError(missing);
    }
}

// Runs a create or rename; the sentence when the keys are taken.
template <class Write>
void MustBeNew(Write&& write, const std::string& duplicate) {
    try {
        write();
    } catch (const std::exception& error) {
        if (IsDuplicate(error)) {
            throw RowError(duplicate);
        }
        // A plain throw passes on the original exception with its type, so callers still see a
        // DispatchException and its code.
        throw;
    }
}

// Names compare without regard to (ASCII) letter case, as the database's keys do.
bool SameName(const std::string& a, const std::string& b) {
    // Only A to Z are folded, so bytes outside ASCII must match exactly: COM1 equals com1, but
    // accented letters in different cases differ. The length test has to come first, because
    // std::equal is given no end for b.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// A field as text; byte arrays (settings rows of older tools) are shown by their size.
std::string FieldText(const ComVariant& value) {
    const VARIANT& v = value.get();
    // A null and an empty text both come out as empty text, so a listing cannot tell them apart.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
        return {};
    }
    // VT_ARRAY is a flag combined with the element type, so it is tested as a bit and not by
    // comparing the whole type.
    if ((v.vt & VT_ARRAY) != 0) {
        return "(a byte array, as older tools wrote)";
    }
    std::string text;
    // A value that cannot be read as text becomes a question mark instead of an exception, so one
    // odd field does not stop a whole listing.
    return SUCCEEDED(DispatchArg<std::string>::Read(v, text)) ? text : std::string("?");
}

// The fallback stands in for empty, null and unreadable values alike. Items passes 1 for the
// count, so an item without one is listed with a count of 1.
template <class T>
T FieldNumber(const ComVariant& value, T fallback) {
    T number{};
    const VARIANT& v = value.get();
    return v.vt != VT_EMPTY && v.vt != VT_NULL && SUCCEEDED(DispatchArg<T>::Read(v, number)) ? number : fallback;
}

std::string ActiveDatabasePath() {
    std::string path;
    // RegGetString returns 0 on success. A value that exists but is empty is treated like a
    // missing one, so the constructor never gets an empty path from here.
    if (RegGetString(HKEY_LOCAL_MACHINE, moxl::kActiveDatabaseKey, moxl::kActiveDatabaseValue, path) != 0 ||
        path.empty()) {
        throw RowError("no configuration database is active (the registry has no \"Active MOXL\"); create one "
                       "with: moxl-create PATH");
    }
    return path;
}

}  // namespace

// For messages only: it does not escape quotes inside the text. Values that go into a statement
// need SqlText.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Makes an SQL text literal by doubling each single quote, so tank's becomes 'tank''s'. Any name
// put into a statement has to pass through here, or a quote in it would end the literal early.
std::string SqlText(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

// Looks up the path before any object is attached, so a missing active database is reported first.
ConfigRows::ConfigRows() : ConfigRows(ActiveDatabasePath()) {}

ConfigRows::ConfigRows(const std::string& path) : path_(path) {
    const std::pair<const char*, DispatchDriver*> bindings[] = {
        {moxl::kManagerProgId, &manager_},   {moxl::kServersProgId, &servers_},
        {moxl::kGenericResourceProgId, &resources_}, {moxl::kDevicesProgId, &devices_},
        {moxl::kItemsProgId, &items_},
    };
    // All five objects must attach before the database is opened, and the first that does not ends
    // the constructor with its ProgID in the message. Only manager_ is given the path; the others
    // are used once it has opened the database.
    for (const auto& [progId, wrapper] : bindings) {
        if (!AttachDispatchByProgID(progId, *wrapper)) {
            throw RowError(std::string("cannot create the configuration database object ") + progId +
                           " (register the objects with: moxl-create register)");
        }
    }
    try {
        manager_.OpenDatabase(path_, nullptr);
    } catch (const std::exception& error) {
        throw RowError("cannot open the configuration database " + path_ + ": " + Reason(error));
    }
    // Set only after OpenDatabase has returned, as it is what tells the destructor to close the
    // database.
    open_ = true;
}

ConfigRows::~ConfigRows() {
    // An exception leaving a destructor would end the program, so a failing close is swallowed.
    if (open_) {
        try {
            manager_.CloseDatabase();
        } catch (...) {
            // Nothing is pending: every change was committed or rolled back.
        }
    }
}

template <class Body>
void ConfigRows::InTransaction(Body&& body) const {
    // Stands outside the try, so a transaction that could not begin is not rolled back.
    // CommitTrans stands inside it, so a failed commit is. The body must not start another
    // InTransaction; the public methods do their checks and listings before it.
    manager_.BeginTrans();
    try {
        body();
        manager_.CommitTrans();
    } catch (...) {
        manager_.Rollback();
        throw;
    }
}

// Copies the whole result into memory, so callers may run further queries or change rows while
// they go through it. Fields keep the order of the SELECT list, and callers index them by that
// position.
std::vector<std::vector<ComVariant>> ConfigRows::Query(const std::string& sql) const {
    std::vector<std::vector<ComVariant>> rows;
    CdbRecordset recordset;
    // A recordset that cannot be attached gives the same empty result as a query without rows;
    // errors in the statement itself come as exceptions.
    if (!recordset.Attach(manager_.OpenRecordset(sql, kSnapshot))) {
        return rows;
    }
    const SHORT fields = recordset.GetFieldCount();
    // An empty result is at its end from the start, so MoveFirst is called only when there is a
    // row to move to.
    if (!recordset.GetEOF()) {
        recordset.MoveFirst();
    }
    while (!recordset.GetEOF()) {
        std::vector<ComVariant>& row = rows.emplace_back();
        for (SHORT f = 0; f < fields; ++f) {
            row.push_back(recordset.GetField(f));
        }
        recordset.MoveNext();
    }
    recordset.Close();
    return rows;
}

void ConfigRows::RequireServer(const std::string& server) const {
    // FALSE asks for an existing row; AddServer passes TRUE to create one. The row found stays
    // selected on servers_.
    MustFind([&] { servers_.Select(FALSE, server); },
             "no server " + Quoted(server) + " in the configuration database " + path_ +
                 "; add it with: moxl-create server add " + Quoted(server));
}

void ConfigRows::RequireResource(const std::string& server, const std::string& name) const {
    // This object takes the name before the server, while devices_ and items_ take the server
    // first. Both are strings, so a swap would compile and look for the wrong row.
    MustFind([&] { resources_.Select(FALSE, name, server); },
             "server " + Quoted(server) + " has no communication resource " + Quoted(name));
}

void ConfigRows::RequireDevice(const std::string& server, const std::string& name) const {
    MustFind([&] { devices_.Select(FALSE, server, name); },
             "server " + Quoted(server) + " has no device " + Quoted(name));
}

// Besides checking that the item exists, this leaves it selected, which ChangeItem relies on for
// the setters that follow.
void ConfigRows::SelectItem(const std::string& server, const std::string& device, const std::string& name) const {
    MustFind([&] { items_.Select(FALSE, server, device, name); },
             "device " + Quoted(device) + " of server " + Quoted(server) + " has no item " + Quoted(name));
}

// ---- servers

std::vector<ServerRow> ConfigRows::Servers() const {
    std::vector<ServerRow> servers;
    // The square brackets are needed because column names such as launch path contain spaces. The
    // row indices below follow the order of the columns here, so a new column belongs at the end
    // or the indices have to move.
    for (auto& row : Query("SELECT [server name],[launch path],[category] FROM [servers] ORDER BY [server name]")) {
        servers.push_back(ServerRow{FieldText(row[0]), FieldText(row[1]), FieldText(row[2])});
    }
    return servers;
}

void ConfigRows::AddServer(const std::string& server, const std::string& launch) const {
    // Select with TRUE creates the row and the setters fill it in. If one of them fails, the
    // rollback also removes the row just created, so no half-filled server stays behind.
    InTransaction([&] {
        MustBeNew([&] { servers_.Select(TRUE, server); },
                  "the configuration database already has a server " + Quoted(server));
        servers_.SetLaunchPath(launch);
        servers_.SetConfigToolPath("");
        servers_.SetServerFlag(FALSE);
        servers_.SetCategory(kCategory);
    });
}

void ConfigRows::RemoveServer(const std::string& server) const {
    RequireServer(server);
    // Counted before anything is changed. A server with one resource and no devices is refused
    // with both counts in the message; unlike RemoveDevice, this method never deletes dependent
    // rows itself.
    const std::size_t resources = Resources(server).size();
    const std::size_t devices = Devices(server).size();
    if (resources != 0 || devices != 0) {
        throw RowError("server " + Quoted(server) + " still has " + std::to_string(resources) +
                       " communication resource(s) and " + std::to_string(devices) + " device(s); remove them first");
    }
    InTransaction([&] { servers_.Delete(server); });
}

// ---- communication resources

std::vector<ResourceRow> ConfigRows::Resources(const std::string& server) const {
    std::vector<ResourceRow> resources;
    // The type column holds the name of the server that owns the resource.
    for (auto& row : Query("SELECT [resource name],[settings] FROM [generic resources] WHERE [type] = " +
                           SqlText(server) + " ORDER BY [resource name]")) {
        resources.push_back(ResourceRow{FieldText(row[0]), FieldText(row[1])});
    }
    return resources;
}

void ConfigRows::AddResource(const std::string& server, const std::string& name, const std::string& settings) const {
    RequireServer(server);
    InTransaction([&] {
        MustBeNew([&] { resources_.Select(TRUE, name, server); },
                  "server " + Quoted(server) + " already has a communication resource " + Quoted(name));
        // The TextVariant temporary lives until the end of the whole statement, so what get
        // returns stays valid during the call. Keeping that result for later would not work.
        resources_.SetSettings(TextVariant(settings).get());
    });
}

void ConfigRows::ChangeResource(const std::string& server, const std::string& name,
                                const std::optional<std::string>& rename,
                                const std::optional<std::string>& settings) const {
    RequireServer(server);
    RequireResource(server, name);
    std::vector<std::string> users;
    // Devices refer to their resource by name, so a rename has to reach each of them. They are
    // collected by the old name, without regard to case: renaming COM1 to COM2 also catches a
    // device that stores com1.
    if (rename) {
        for (const DeviceRow& device : Devices(server)) {
            if (SameName(device.resource, name)) {
                users.push_back(device.name);
            }
        }
    }
    InTransaction([&] {
        // Selects the row again inside the transaction, because the setters below act on whichever
        // row is selected.
        RequireResource(server, name);
        if (settings) {
            resources_.SetSettings(TextVariant(*settings).get());
        }
        if (rename) {
            MustBeNew([&] { resources_.SetName(*rename); },
                      "server " + Quoted(server) + " already has a communication resource " + Quoted(*rename));
            // Runs in the same transaction as the rename, so no device is left pointing at a name
            // that is gone. Each device must be selected before its resource can be set.
            for (const std::string& device : users) {
                devices_.Select(FALSE, server, device);
                devices_.SetCommResource(*rename);
            }
        }
    });
}

void ConfigRows::RemoveResource(const std::string& server, const std::string& name) const {
    RequireServer(server);
    RequireResource(server, name);
    // Refuses at the first device that uses the resource, in order of device name, so the message
    // names one device even when there are several.
    for (const DeviceRow& device : Devices(server)) {
        if (SameName(device.resource, name)) {
            throw RowError("communication resource " + Quoted(name) + " is used by device " + Quoted(device.name) +
                           "; change or remove the device first");
        }
    }
    InTransaction([&] { resources_.Delete(name, server); });
}

// ---- devices

std::vector<DeviceRow> ConfigRows::Devices(const std::string& server) const {
    std::vector<DeviceRow> devices;
    for (auto& row : Query("SELECT [device name],[comm resource],[address],[settings],[protocol],[rate] FROM "
                           "[devices] WHERE [server] = " +
                           SqlText(server) + " ORDER BY [device name]")) {
        devices.push_back(DeviceRow{FieldText(row[0]), FieldText(row[1]), FieldText(row[2]), FieldText(row[3]),
                                    FieldText(row[4]), FieldNumber<LONG>(row[5], 0)});
    }
    return devices;
}

// A field that is not set leaves the column as it is, while one set to an empty text is written as
// empty. The device must already be selected, and a new name is left to ChangeDevice, which has to
// move the items too.
void ConfigRows::WriteDevice(const DeviceFields& fields) const {
    if (fields.resource) devices_.SetCommResource(*fields.resource);
    if (fields.address) devices_.SetAddress(*fields.address);
    if (fields.settings) devices_.SetSettings(TextVariant(*fields.settings).get());
    if (fields.protocol) devices_.SetProtocol(*fields.protocol);
    if (fields.rate) devices_.SetRate(*fields.rate);
}

void ConfigRows::AddDevice(const std::string& server, const std::string& name, const DeviceFields& fields) const {
    RequireServer(server);
    // A missing and an empty resource are refused alike, before anything is created.
    // RequireResource then makes sure the name belongs to the same server.
    if (!fields.resource || fields.resource->empty()) {
        throw RowError("a device needs a communication resource (--resource NAME)");
    }
    RequireResource(server, *fields.resource);
    InTransaction([&] {
        MustBeNew([&] { devices_.Select(TRUE, server, name); },
                  "server " + Quoted(server) + " already has a device " + Quoted(name));
        // Both flags get a fixed value first; fields the caller did not set are not written at
        // all.
        devices_.SetDeviceFlag1(FALSE);
        devices_.SetDeviceFlag2(FALSE);
        WriteDevice(fields);
    });
}

void ConfigRows::ChangeDevice(const std::string& server, const std::string& name, const DeviceFields& fields) const {
    RequireServer(server);
    RequireDevice(server, name);
    if (fields.resource) {
        RequireResource(server, *fields.resource);
    }
    // Items store the name of their device, so a rename needs the list of them. It is read under
    // the old name before the change, and skipped when the name stays.
    const std::vector<ItemRow> items = fields.name ? Items(server, name) : std::vector<ItemRow>{};
    InTransaction([&] {
        RequireDevice(server, name);
        WriteDevice(fields);
        if (fields.name) {
            MustBeNew([&] { devices_.SetName(*fields.name); },
                      "server " + Quoted(server) + " already has a device " + Quoted(*fields.name));
            for (const ItemRow& item : items) {
                // The item is still filed under the old device name at this point, so it is
                // selected by that name and then moved to the new one. A failure on any item
                // undoes the rename and the items already moved.
                items_.Select(FALSE, server, name, item.name);
                items_.SetDevice(*fields.name);
            }
        }
    });
}

std::size_t ConfigRows::RemoveDevice(const std::string& server, const std::string& name) const {
    RequireServer(server);
    RequireDevice(server, name);
    // The names are read first so that the items can be deleted one by one, before their device.
    // The same list gives the count that is returned to the caller.
    const std::vector<ItemRow> items = Items(server, name);
    InTransaction([&] {
        for (const ItemRow& item : items) {
            items_.Delete(server, name, item.name);
        }
        devices_.Delete(server, name);
    });
    return items.size();
}

// ---- items

std::vector<ItemRow> ConfigRows::Items(const std::string& server, const std::string& device) const {
    std::string sql =
        "SELECT [device],[item name],[address],[native data type],[count],[access],[rate],[on data change] FROM "
        "[items] WHERE [server] = " +
        SqlText(server);
    // An empty device name means all devices of the server. The sort by device and then by item
    // keeps each device's items together.
    if (!device.empty()) {
        sql += " AND [device] = " + SqlText(device);
    }
    sql += " ORDER BY [device],[item name]";
    std::vector<ItemRow> items;
    for (auto& row : Query(sql)) {
        // The braces fill the first four members in the order they are declared; the numbers are
        // set one by one because each needs its own fallback.
        ItemRow item{FieldText(row[0]), FieldText(row[1]), FieldText(row[2]), FieldText(row[3])};
        item.count = FieldNumber<LONG>(row[4], 1);
        item.access = FieldNumber<SHORT>(row[5], 0);
        item.rate = FieldNumber<double>(row[6], 0);
        item.onChange = FieldNumber<bool>(row[7], false);
        items.push_back(item);
    }
    return items;
}

// Works like WriteDevice: unset fields are skipped and the item must be selected first. The type
// text and the type number are written independently, so a caller that changes one has to supply
// the other to keep them matching.
void ConfigRows::WriteItem(const ItemFields& fields) const {
    if (fields.address) items_.SetAddress(*fields.address);
    if (fields.type) items_.SetNativeDataType(*fields.type);
    if (fields.typeNumber) items_.SetDataType(static_cast<SHORT>(*fields.typeNumber));
    if (fields.count) items_.SetCount(LongVariant(*fields.count).get());
    if (fields.access) items_.SetAccess(*fields.access);
    if (fields.rate) items_.SetRate(RealVariant(*fields.rate).get());
    if (fields.onChange) items_.SetOnDataChange(*fields.onChange ? TRUE : FALSE);
}

void ConfigRows::AddItem(const std::string& server, const std::string& device, const std::string& name,
                         const ItemFields& fields) const {
    // Checked from the outside in, so the message names the outermost row that is missing and not
    // just the item.
    RequireServer(server);
    RequireDevice(server, device);
    InTransaction([&] {
        MustBeNew([&] { items_.Select(TRUE, server, device, name); },
                  "device " + Quoted(device) + " of server " + Quoted(server) + " already has an item " + Quoted(name));
        items_.SetItemFlag(FALSE);
        WriteItem(fields);
    });
}

void ConfigRows::ChangeItem(const std::string& server, const std::string& device, const std::string& name,
                            const ItemFields& fields) const {
    RequireServer(server);
    RequireDevice(server, device);
    // Finds a missing item before a transaction is begun; the second SelectItem then makes it the
    // current row for the setters.
    SelectItem(server, device, name);
    InTransaction([&] {
        SelectItem(server, device, name);
        WriteItem(fields);
        // The rename comes last and in the same transaction, so when the new name is taken, the
        // field changes made just before are rolled back with it.
        if (fields.name) {
            MustBeNew([&] { items_.SetName(*fields.name); },
                      "device " + Quoted(device) + " of server " + Quoted(server) + " already has an item " +
                          Quoted(*fields.name));
        }
    });
}

void ConfigRows::RemoveItem(const std::string& server, const std::string& device, const std::string& name) const {
    RequireServer(server);
    RequireDevice(server, device);
    SelectItem(server, device, name);
    // Delete is given the full key and does not depend on the selection. The checks before it are
    // there for their messages.
    InTransaction([&] { items_.Delete(server, device, name); });
}

}  // namespace qy::moxltool
