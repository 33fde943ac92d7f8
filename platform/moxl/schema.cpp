/*
 * Defines the configuration tables as constant data and generates their SQL from it. A TableDef
 * ties together a column array, the key order callers use and the primary key order, both given as
 * positions in that array. The accessors hand these definitions to the row objects and RowStore,
 * while CreateSchema runs CreateTableSql on them to build a new database. The arrays must
 * therefore stay in step with the Column enums in the header, or reads and writes would reach the
 * wrong columns.
 */
#include "platform/moxl/schema.h"

#include <sqlite3.h>


#include "platform/moxl/moxl_error.h"

namespace qy::moxl {

namespace {

using K = ColumnKind;

// Entry order must equal servers::Column: kServerFlag is 4, so "server flag" has to be the fifth
// entry. RowStore::Create inserts only the keys, so a column that is NOT NULL needs a default
// here.
constexpr ColumnDef kServerColumns[] = {
    {"server name", K::Text, "''", true},
    {"config tool path", K::Text, "''", false},
    {"launch path", K::Text, "''", false},
    {"category", K::Text, "''", false},
    {"server flag", K::Bool, "0", false},
};
constexpr int kServerSelect[] = {servers::kServerName};

// The last field turns on NOCASE. "comm resource" has it without being a key, so comparisons on
// that column ignore letter case too.
constexpr ColumnDef kDeviceColumns[] = {
    {"device name", K::Text, "''", true},
    {"server", K::Text, "''", true},
    {"protocol", K::Text, "''", false},
    {"address", K::Text, "''", false},
    {"rate", K::Long, "0", false},
    {"device flag 1", K::Bool, "0", false},
    {"device flag 2", K::Bool, "0", false},
    {"comm resource", K::Text, "''", true},
    // A BSTR from the dialogs; older rows hold a byte array. Empty text rather than NULL for the loaders.
    {"settings", K::Any, "''", false},
};
// Server first, although the device name is column 0: callers pass the server, then the device.
// The same name may thus occur under two servers.
constexpr int kDeviceSelect[] = {devices::kServer, devices::kDeviceName};

constexpr ColumnDef kItemColumns[] = {
    {"item name", K::Text, "''", true},
    {"device", K::Text, "''", true},
    {"server", K::Text, "''", true},
    {"native data type", K::Text, "''", false},
    {"data type", K::Short, "0", false},
    {"address", K::Text, "''", false},
    {"item flag", K::Bool, "0", false},
    {"on data change", K::Bool, "0", false},
    // The loaders read the rate as a double and the count as a 32-bit integer, so the defaults have those
    // kinds; the extras stay NULL until written, which their readers take as "not present".
    {"rate", K::Any, "0.0", false},
    {"count", K::Any, "1", false},
    {"access", K::Short, "0", false},
    {"bit count", K::Any, nullptr, false},
    {"extra text", K::Any, nullptr, false},
    {"extra value 1", K::Any, nullptr, false},
    {"extra value 2", K::Any, nullptr, false},
    {"options", K::Any, "''", false},
};
// Goes from the outermost name to the innermost; the primary key uses the same order, so its index
// also serves queries by server alone or by server and device.
constexpr int kItemSelect[] = {items::kServer, items::kDevice, items::kItemName};

constexpr ColumnDef kGenericResourceColumns[] = {
    {"resource name", K::Text, "''", true},
    {"type", K::Text, "''", true},
    {"settings", K::Any, "''", false},
};
// Callers pass the name and then the type, but the index starts with the type. Lookups by both are
// unaffected, since the WHERE clause tests them for equality in either order.
constexpr int kGenericResourceSelect[] = {generic_resources::kResourceName, generic_resources::kType};
constexpr int kGenericResourceKey[] = {generic_resources::kType, generic_resources::kResourceName};

constexpr ColumnDef kSerialColumns[] = {
    {"resource name", K::Text, "''", true}, {"port", K::Text, "''", false},
    {"baud rate", K::Long, "0", false},     {"parity", K::Long, "0", false},
    {"data bits", K::Long, "0", false},     {"stop bits", K::Long, "0", false},
    {"timeout", K::Long, "0", false},
};
constexpr int kSerialSelect[] = {serial::kResourceName};

constexpr ColumnDef kProxyColumns[] = {
    {"proxy name", K::Text, "''", true},
    {"text 1", K::Text, "''", false},
    {"text 2", K::Text, "''", false},
    {"text 3", K::Text, "''", false},
};
constexpr int kProxySelect[] = {proxies::kProxyName};

// The spans point into the arrays above, which live as long as the process, so references to these
// tables may be kept, as RowStore and RowObject do.
const TableDef kServers{"servers", kServerColumns, kServerSelect, kServerSelect};
const TableDef kDevices{"devices", kDeviceColumns, kDeviceSelect, kDeviceSelect};
const TableDef kItems{"items", kItemColumns, kItemSelect, kItemSelect};
const TableDef kGenericResources{"generic resources", kGenericResourceColumns, kGenericResourceSelect,
                                 kGenericResourceKey};
const TableDef kSerial{"serial", kSerialColumns, kSerialSelect, kSerialSelect};
const TableDef kProxies{"proxies", kProxyColumns, kProxySelect, kProxySelect};

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The text is copied before it is freed, because the exception outlives the buffer. SQLite
        // may leave error null, in which case the connection's own message is used; sqlite3_free
        // accepts null.
        std::string message = error != nullptr ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw MoxlError(kDatabaseFailure, "Cannot build the configuration database: " + message);
    }
}

}  // namespace

// Compares exactly, including letter case, unlike the key values stored in the tables.
int TableDef::ColumnIndex(const std::string& column) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (column == columns[i].name) return static_cast<int>(i);
    }
    return -1;
}

const TableDef& ServersTable() { return kServers; }
const TableDef& DevicesTable() { return kDevices; }
const TableDef& ItemsTable() { return kItems; }
const TableDef& GenericResourcesTable() { return kGenericResources; }
const TableDef& SerialTable() { return kSerial; }
const TableDef& ProxiesTable() { return kProxies; }

// Column names contain spaces, so they work only when quoted. An inner quote is doubled: a"b
// becomes "a""b".
std::string QuoteIdentifier(const char* name) {
    std::string quoted = "\"";
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '"') quoted += '"';
        quoted += *p;
    }
    return quoted + "\"";
}

std::string CreateTableSql(const TableDef& table) {
    std::string sql = "CREATE TABLE " + QuoteIdentifier(table.name) + " (";
    for (const ColumnDef& column : table.columns) {
        sql += "\n  " + QuoteIdentifier(column.name);
        // With no declared type SQLite applies no conversion, so a value keeps the storage class
        // it was bound with.
        if (*DeclaredType(column.kind) != '\0') sql += std::string(" ") + DeclaredType(column.kind);
        // Text and typed columns never hold NULL; columns of any kind may (an extra not written yet).
        if (column.kind != ColumnKind::Any) sql += " NOT NULL";
        // The primary key takes over this collation, so "Torwick" and "TORWICK" count as
        // duplicates. NOCASE folds only the ASCII letters; accented letters still differ by case.
        if (column.noCase) sql += " COLLATE NOCASE";
        if (column.defaultSql != nullptr) sql += std::string(" DEFAULT ") + column.defaultSql;
        sql += ",";
    }
    // A table-level clause is needed because a key may span several columns. For generic resources
    // it reads PRIMARY KEY ("type", "resource name").
    sql += "\n  PRIMARY KEY (";
    for (std::size_t i = 0; i < table.primaryKey.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += QuoteIdentifier(table.columns[static_cast<std::size_t>(table.primaryKey[i])].name);
    }
    return sql + ")\n)";
}

// Fails if one of the tables exists already, as the statements have no IF NOT EXISTS. The caller's
// transaction covers the version stamp too, so a rollback after a failure takes back both tables
// and version.
void CreateSchema(sqlite3* db) {
    for (const TableDef* table : {&kServers, &kDevices, &kItems, &kGenericResources, &kSerial, &kProxies}) {
        Exec(db, CreateTableSql(*table));
    }
    Exec(db, "PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

}  // namespace qy::moxl
