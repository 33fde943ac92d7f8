#pragma once
// The Graphlon bridge's configuration database: the active database's path, the four shared dispatch
// objects that live while a device server is in use (the items object reads tags' rows), and the query
// export's own manager.
#include <cstdint>
#include <string>

#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"
#include "bridges/orlemont/orlemont_query.h"
#include "platform/graphlonrt/graphlon_runtime.h"

namespace qy::bridges {

// The active database's path, shared with Orlemont.
using orlemont::ReadActiveDatabasePath;

// COM on the program's calling thread, as the device servers' initialisation wants it (single-threaded).
void EnsureProgramThreadCom();

// The shared objects; touched only under the bridge's lock.
class BridgeDatabase {
public:
    // Attaches the four objects and opens the database at path: 0, or 32832 with every object released.
    std::int32_t Open(const std::string& path);
    // Closes the database and releases the objects (servers, devices, items, then the manager).
    void Close();
    bool IsOpen() const { return manager_.IsBound(); }
    const IVEXAItems& Items() const { return items_; }

private:
    IManager manager_;
    IVEXAServers servers_;
    IVEXADevices devices_;
    IVEXAItems items_;
};

// wzgn_query: the caller's SQL on the active database through a manager of its own, into the text table.
std::int32_t QueryActiveDatabase(const char* sql, std::int32_t* rows, std::int32_t* columns, GnHandle table,
                                 GnHandle error);

}  // namespace qy::bridges
