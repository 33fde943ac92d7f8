#pragma once
// The configuration load of InitializeVEXAServer and the tear-down of TerminateVEXAServer.
//
// The server reads its configuration once: it binds the configuration database's dispatch objects, opens
// the database named by the registry value "Active MOXL", checks that the server has a row, builds one
// device per Devices row and one I/O point per Items row through the unit's factory hooks, files them in the
// tag tables (failures too, with the hook's status) and closes the database again. Nothing is re-read while
// the server runs.
//
// Rows are read by field position:
//   SELECT * FROM Devices: 0 name, 2 protocol text, 3 address, 7 communication resource, 8 device settings
//   SELECT * FROM Items:   0 tag, 1 device, 3 native VARTYPE name, 5 item string, 7 on data change,
//                          8 rate (ms), 9 element count, 10 access
// Units read the same rows in their NewDevice and NewIOPointFromRecord hooks through ReadDeviceRow and
// ReadItemRow, which never move the recordset.
//
// Threads: everything here runs inside InitializeVEXAServer or TerminateVEXAServer, under the exclusive
// server-state hold, with OLE initialised on the calling thread for the load.
#include <string>

#include "platform/win32/types.h"

class CdbRecordset;

namespace qy {

// The columns of one Devices row. Settings arrive as text or, in older rows, as bytes; both become text.
struct DeviceRow {
    std::string name;
    std::string protocol;
    std::string address;
    std::string resource;
    std::string settings;
};

// The columns of one Items row, as stored. count is the stored signed value: LoadItems refuses a negative
// or oversized one (32824) before any hook sees the row.
struct ItemRow {
    std::string tag;
    std::string device;
    VARTYPE nativeType = 0;  // VT_ERROR for a name that is no VARTYPE name
    std::string itemString;
    SHORT onChange = 0;      // a database TRUE is -1
    double rate = 0.0;
    LONG count = 0;
    WORD access = 0;
};

// The current row; a NULL field reads as empty or 0. Throws what the recordset throws (CdbException) or
// std::bad_alloc.
DeviceRow ReadDeviceRow(CdbRecordset& row);
ItemRow ReadItemRow(CdbRecordset& row);

// The path named by "Active MOXL" (HKEY_LOCAL_MACHINE "SOFTWARE\Tarvex\QY-Servers"); empty when the key or
// value cannot be read or the path is longer than 260 characters.
std::string ReadActiveDatabasePath();

// Binds the manager, servers, devices and items objects (each only when not bound yet) and opens the active
// database: 0, or 32832 with every object released when a binding or the opening fails.
DWORD OpenConfigDatabase() noexcept;
// The server's row: 0, or 32833 when it has none.
DWORD FindServerRecord(const std::string& server) noexcept;
// One device per Devices row of the server whose name is not filed yet: 0 (also for no rows); 32832 when
// the query or a row cannot be read (what was filed stays), 32835 without memory.
DWORD LoadDevices(const std::string& server) noexcept;
// One point per Items row whose (tag, device) pair is not filed yet, as LoadDevices.
DWORD LoadItems(const std::string& server) noexcept;
// Releases the row objects and closes the database and the manager. 0.
DWORD CloseConfigDatabase() noexcept;
// In this order: stops and deletes every communication manager (each queued task gets its final result),
// stops the callback thread after it delivered what was queued, drops the results still listed for callers,
// destroys every object that has a handle, empties the item and then the device tag table. 0.
DWORD ReleaseServerObjects() noexcept;

}  // namespace qy
