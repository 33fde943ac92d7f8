/*
 * Converts legacy serial rows into generic resource rows for one server. The batch function lists
 * the legacy names and reads which servers' devices use each, then passes on those its own server
 * uses, one at a time. Each conversion looks for an existing generic row, turns the legacy fields
 * into settings text, and only then opens a transaction to write.
 */
#include "config/framework/serial_migration.h"

#include <map>
#include <set>

#include "config/framework/comm_settings.h"
#include "config/framework/folded_text.h"
#include "config/framework/query_rows.h"
#include "config/framework/sql_text.h"
#include "config/framework/transaction.h"

namespace qy::cfg {

namespace {

constexpr const char* kSerialTable = "serial";
// Which servers' devices use which resource names.
constexpr const char* kResourceUsersQuery = "SELECT [comm resource],[server] FROM [devices]";

using ResourceUsers = std::map<std::string, std::set<std::string>>;  // folded resource -> folded servers

// Maps each resource to the set of servers using it. Names are folded on both sides so that
// lookups match, and several devices of one server on the same resource count once.
ResourceUsers ReadResourceUsers(const IManager& manager) {
    ResourceUsers users;
    const std::optional<ComVariant> rows = FetchRows(manager, kResourceUsersQuery);
    if (!rows) return users;
    const LONG count = RowCount(rows->get());
    for (LONG row = 0; row < count; ++row) {
        users[Folded(FieldText(rows->get(), 0, row))].insert(Folded(FieldText(rows->get(), 1, row)));
    }
    return users;
}

}  // namespace

BOOL ReadSerialResource(ConfigDatabase& database, const std::string& resource, std::string& settings) {
    ISerial& serial = database.Serial();
    if (!serial.IsBound()) return FALSE;
    try {
        // The getters below read the row selected here, so this must come first; a missing row
        // throws and ends in FALSE.
        serial.Select(FALSE, resource);
        CommSettings read;
        read.timeout = serial.GetTimeout();
        read.stopBits = serial.GetStopBits();
        read.dataBits = serial.GetDataBits();
        read.parity = serial.GetParity();
        read.baudRate = serial.GetBaudRate();
        read.port = serial.GetPort();
        return FormatCommSettings(read, settings);
    } catch (...) {
        return FALSE;
    }
}

BOOL MigrateSerialResource(ConfigDatabase& database, const std::string& resource, const std::string& serverType,
                           bool deleteLegacy) {
    IGenericResource& generic = database.GenericResource();
    if (!generic.IsBound() || !database.Serial().IsBound()) return FALSE;
    try {
        // Asks for an existing row only. An exception is the expected way on to the conversion,
        // hence the empty catch.
        generic.Select(FALSE, resource, serverType);
        return TRUE;  // a generic row of that name exists: the legacy row is not ours to convert
    } catch (...) {
    }
    std::string settings;
    // Read before the transaction opens, so an unreadable legacy row fails with nothing written.
    if (!ReadSerialResource(database, resource, settings)) return FALSE;
    try {
        Transaction transaction(database.Manager());
        // TRUE creates the row, where the check above passed FALSE.
        generic.Select(TRUE, resource, serverType);
        ComVariant text;
        const HRESULT made = DispatchArg<std::string>::Write(settings, *text.Receive());
        if (FAILED(made)) throw OleException(made);
        generic.SetSettings(text.get());
        if (deleteLegacy) database.Serial().Delete(resource);
        transaction.Commit();
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL MigrateSerialResources(ConfigDatabase& database, const std::string& queryTemplate, const std::string& serverType) {
    std::optional<ComVariant> legacy;
    ResourceUsers users;
    try {
        legacy = FetchRows(database.Manager(), BindSqlText(queryTemplate, {kSerialTable}));
        // With nothing to migrate, the devices are not queried at all.
        if (!legacy || RowCount(legacy->get()) == 0) return TRUE;
        users = ReadResourceUsers(database.Manager());
    } catch (...) {
        return FALSE;
    }
    const std::string server = Folded(serverType);
    const LONG count = RowCount(legacy->get());
    for (LONG row = 0; row < count; ++row) {
        const std::string resource = FieldText(legacy->get(), 0, row);
        const auto used = users.find(Folded(resource));
        if (used == users.end() || used->second.count(server) == 0) continue;
        // The server is known to be in the set by now, so a size of 1 means it is the sole user.
        // With servers A and B on COM1 the size is 2, and A's migration keeps the legacy row for
        // B.
        const bool onlyOurs = used->second.size() == 1;
        MigrateSerialResource(database, resource, serverType, onlyOurs);
    }
    return TRUE;
}

}  // namespace qy::cfg
