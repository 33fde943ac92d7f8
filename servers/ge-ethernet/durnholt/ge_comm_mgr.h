#pragma once
// CGefs90eCommMgr: the one communication manager of the Ethernet controller server. Every device finds it by
// the fixed name "GE Fanuc Ethernet" (creating it through NewCommMgr when it is missing), so one worker
// thread performs every read, write and address-list exchange of every controller, one at a time, as the
// toolkit needs. It owns no port: each device holds its own toolkit session, opened and closed through the
// manager's Connect and Disconnect.
//
// Threads: Connect and Disconnect run in the thread that loads or releases the devices
// (InitializeVEXAServer, TerminateVEXAServer); the worker is the framework's. The toolkit passes every call
// through its own gate, so no lock is needed here.
#include <string>

#include "framework/managers/comm_mgr.h"
#include "platform/win32/types.h"

namespace qy::durnholt {

inline constexpr const char* kServerName = "GE Fanuc Ethernet";
inline constexpr const char* kManagerName = "GE Fanuc Ethernet";
inline constexpr const char* kSettingsFile = "GEF_CFG.INI";

class CGefs90eCommMgr : public CCommMgr {
public:
    explicit CGefs90eCommMgr(std::string name);

    // The manager has no port of its own.
    DWORD Write(const BYTE*, DWORD) override { return 0; }

    // 0 when the port has a TYPE in the settings file and a resource row of this server; 32800 for a port
    // without TYPE (or a row that cannot be selected), 32830 when the configuration database's resource
    // object cannot be had.
    DWORD CheckPort(const std::string& port);
    // Opens a toolkit session to the device named in the settings file over port: 0 with session set, 32918
    // when CheckPort gives 32800, else the mapped toolkit result (32921 for a controller that cannot be
    // reached). A resource object that cannot be had (32830) does not stop the connection.
    DWORD Connect(const std::string& device, const std::string& port, LONG& session);
    // Closes the session: 0, or the mapped toolkit result. Static: devices close their sessions after the
    // manager is gone (TerminateVEXAServer stops and deletes the managers first).
    static DWORD Disconnect(LONG session);
};

}  // namespace qy::durnholt
