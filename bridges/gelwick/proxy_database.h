#pragma once
// The proxy's connection to the configuration database, held only while a server is being bound: the
// manager and the servers, devices and items objects, the active database opened with an empty path.
#include <cstdint>
#include <string>

#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"

namespace qy::bridges::gelwick {

class ProxyDatabase {
public:
    // 0, or 32800 (objects already attached stay attached). The database's open flag is TRUE on success:
    // a FALSE flag fails the connection as an exception would.
    std::int32_t Connect();
    // 0, or 32800 when a call raised; every object is released either way.
    std::int32_t Disconnect();
    // The server row's launch path; false, path untouched, when the row is missing or a call raised.
    bool GetServerLaunchPath(const std::string& server, std::string& path) const;

    const IVEXAItems& Items() const { return items_; }
    const IVEXADevices& Devices() const { return devices_; }

private:
    IManager manager_;
    IVEXAServers servers_;
    IVEXADevices devices_;
    IVEXAItems items_;
};

}  // namespace qy::bridges::gelwick
