#pragma once
// ConfigDatabase: a configuration library's connection to the configuration database: the six dispatch
// wrappers, bound at connect and released at disconnect, and the connected flag that every entry point
// tests first. One per library (CConfigLibApp owns it); used on the utility's thread only, no locks.
//
// Two libraries in one process open the same database through their own managers (or one running
// manager): each open is counted by the database, and each library closes exactly the opens it made, so
// one library's disconnect never closes the file under the other.
#include <string>

#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/iserial.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"

namespace qy::cfg {

class ConfigDatabase {
public:
    ConfigDatabase() = default;
    ~ConfigDatabase();
    ConfigDatabase(const ConfigDatabase&) = delete;
    ConfigDatabase& operator=(const ConfigDatabase&) = delete;

    // Binds the six objects in the order manager, servers, devices, items, generic resource, serial; at the
    // first failure releases them all and answers FALSE.
    BOOL CreateDispatchObjects();
    // Releases every bound wrapper, the manager last; FALSE when an exception occurs.
    BOOL ReleaseDispatchObjects();
    // FALSE for a NULL path, an unbound manager, or a failed open.
    BOOL OpenDatabaseFile(const char* path);
    // Gives back this library's open, when it holds one; FALSE when it holds none or the close fails.
    BOOL CloseDatabaseFile();

    // 0 and connected, or 32800 and not connected (nothing left bound).
    DWORD ConnectConfigDatabase(const char* path);
    // Closes, releases, clears the flag (in every case); 0, or 32800 when something failed on the way.
    DWORD DisconnectConfigDatabase();

    bool IsConnected() const { return connected_; }
    // True when connected to the file at path (compared as resolved file names).
    bool IsConnectedTo(const char* path) const;

    IManager& Manager() { return manager_; }
    IVEXAServers& Servers() { return servers_; }
    IVEXADevices& Devices() { return devices_; }
    IVEXAItems& Items() { return items_; }
    IGenericResource& GenericResource() { return genericResource_; }
    ISerial& Serial() { return serial_; }

private:
    IManager manager_;
    IVEXAServers servers_;
    IVEXADevices devices_;
    IVEXAItems items_;
    IGenericResource genericResource_;
    ISerial serial_;
    bool connected_ = false;
    bool opened_ = false;  // this library holds one open of the file
    std::string path_;     // the file opened, as given
};

}  // namespace qy::cfg
