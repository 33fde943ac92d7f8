#pragma once
// The list queries of the configuration API: the server's communication resources, its devices, and one
// device's items, each handed to the caller as one VARIANT holding the rows as GetRows makes them
// (VT_ARRAY | VT_VARIANT, (field, row)). The caller owns the VARIANT and clears it.
//
// Each answers 1 when not connected, 0 with nothing done for a NULL output, 0 with the output untouched
// when the database hands out no recordset, 32800 with the output untouched on any failure (the library's
// upkeep of the rows, RecordUpkeep, included), else 0 with the caller's previous value cleared and replaced
// by the rows.
#include <string>
#include <vector>

#include "config/framework/config_lib_app.h"
#include "platform/com/oleauto.h"

namespace qy::cfg {

// GetCommResourceList answers with the library's own list when its identity has one (commResourceList).
DWORD GetCommResourceList(CConfigLibApp& app, VARIANT* rows);
DWORD GetDeviceList(CConfigLibApp& app, VARIANT* rows);
// device NULL counts as an empty name. Fields: item name, address, native data type, count, on data
// change, rate.
DWORD GetItemList(CConfigLibApp& app, const char* device, VARIANT* rows);

// The names of the server's communication resources, in the query's order (the first field of
// GetCommResourceList's rows), through the manager with the library's string table: what a device dialog
// fills its resource list with. false when the query fails (names then empty); none when the database hands
// out no recordset.
bool CommResourceNames(const IManager& manager, const StringTable& strings, const std::string& serverName,
                       std::vector<std::string>& names);
// The names of the server's devices (the first field of GetDeviceList's rows), as CommResourceNames.
bool DeviceNames(const IManager& manager, const StringTable& strings, const std::string& serverName,
                 std::vector<std::string>& names);

}  // namespace qy::cfg
