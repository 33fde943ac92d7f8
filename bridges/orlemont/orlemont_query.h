#pragma once
// A query into a host text table, shared by both bridges that offer one: the recordset's rows and fields,
// each field's value as text in its 256-byte cell (at most cellLimit bytes; a null value as "NULL"). Orlemont
// keeps 255 bytes, so every cell ends with a zero; the Graphlon bridge keeps 256.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridges/orlemont/orlemont_errors.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"
#include "platform/com/com_api.h"
#include "platform/graphlonrt/graphlon_runtime.h"

namespace qy::orlemont {

enum class QueryTable { Written, NoRecordset, Refused };

// Opens the recordset of sql on the manager's open database, stores the rows and columns counts (each
// pointer may be null) and fills the table. Refused: the host would not size the table (or no 32-bit size
// holds it); the table is then untouched. Failures of the database (CdbException among them) are raised,
// with the recordset closed.
QueryTable WriteQueryTable(const IManager& manager, const char* sql, std::int32_t* rows, std::int32_t* columns,
                           GnHandle table, std::size_t cellLimit);

// Orlemont's Query on the open database: 1, or 0 with its error outputs. The database stays open. The
// caller has checked the connection and holds the library's lock.
std::int32_t RunQuery(const IManager& manager, const char* sql, std::int32_t* rows, std::int32_t* columns, GnHandle table,
                      const ErrorOutputs& errors);

// The "Active MOXL" value of HKEY_LOCAL_MACHINE "SOFTWARE\Tarvex\QY-Servers", whole however long it is (a
// path cut to a buffer would name another file); false when the key or value is missing or not a text.
bool ReadActiveDatabasePath(std::string& path);

// The four objects through which a bridge binds device servers and their tags, attached in this order from
// their ProgIDs: the manager, then the servers, devices and items objects. An object attached already is
// kept. False at the first that cannot be attached (those before it stay attached); what an attach raises
// is raised.
bool AttachServerObjects(IManager& manager, IVEXAServers& servers, IVEXADevices& devices, IVEXAItems& items);

// A calling thread of a bridge needs COM; a Graphlon thread may not have initialised it. Initialised once per
// thread in the given model (the first call's), undone when the thread ends; a thread that has COM already
// keeps it as it is.
void EnsureThreadCom(DWORD model = COINIT_MULTITHREADED);

}  // namespace qy::orlemont
