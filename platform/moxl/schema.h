#pragma once
// The tables of the configuration database. Column order is part of the contract: the device servers read
// "SELECT * FROM Devices" and "SELECT * FROM Items" by field position, so no column may be inserted before
// the last positional one (and there is no surrogate id column). Key and name columns compare without
// regard to letter case.
#include <span>
#include <string>

#include "platform/moxl/stored_value.h"

struct sqlite3;

namespace qy::moxl {

// Stored in PRAGMA user_version; a file with another value is not opened.
inline constexpr int kSchemaVersion = 1;

struct ColumnDef {
    const char* name;
    ColumnKind kind;
    const char* defaultSql;  // SQL literal, or nullptr for no default (NULL)
    bool noCase;             // compared without regard to letter case
};

// A table with a compound key. selectKeys lists the key columns in the order a row object's Select, Delete
// and the like take them; primaryKey lists them in index order (the column most queries filter on first).
struct TableDef {
    const char* name;
    std::span<const ColumnDef> columns;
    std::span<const int> selectKeys;
    std::span<const int> primaryKey;

    int ColumnIndex(const std::string& column) const;  // -1 when absent
};

// Column positions within each table, as the callers' queries read them.
namespace servers {
enum Column { kServerName, kConfigToolPath, kLaunchPath, kCategory, kServerFlag };
}
namespace devices {
enum Column { kDeviceName, kServer, kProtocol, kAddress, kRate, kDeviceFlag1, kDeviceFlag2, kCommResource, kSettings };
}
namespace items {
enum Column {
    kItemName, kDevice, kServer, kNativeDataType, kDataType, kAddress, kItemFlag, kOnDataChange, kRate, kCount,
    kAccess, kBitCount, kExtraText, kExtraValue1, kExtraValue2, kOptions
};
}
namespace generic_resources {
enum Column { kResourceName, kType, kSettings };
}
namespace serial {
enum Column { kResourceName, kPort, kBaudRate, kParity, kDataBits, kStopBits, kTimeout };
}
namespace proxies {
enum Column { kProxyName, kText1, kText2, kText3 };
}

const TableDef& ServersTable();
const TableDef& DevicesTable();
const TableDef& ItemsTable();
const TableDef& GenericResourcesTable();
const TableDef& SerialTable();
const TableDef& ProxiesTable();

// The CREATE TABLE statement of one table.
std::string CreateTableSql(const TableDef& table);
// Creates every table and stamps the schema version. The caller holds a transaction.
void CreateSchema(sqlite3* db);

// Identifier quoting for the generated SQL (names are this file's constants, never caller text).
std::string QuoteIdentifier(const char* name);

}  // namespace qy::moxl
