#pragma once
// What distinguishes one build of the OPC server from another: the device server it exposes and the
// names and ids under which it registers. The two programs differ only in this data.
#include "platform/com/guid.h"

namespace qy::opc {

struct ServerBuild {
    const char* deviceServerName;  // "Server Name" below the ProgID's "WZK" key
    const char* deviceServerKey;   // below HKEY_LOCAL_MACHINE, holds "Launch"
    const char* appIdName;
    const char* appIdExecutable;
    const char* progId;           // version-independent
    const char* versionedProgId;
    const char* classDescription;
    CLSID clsid;
    GUID appId;
};

const ServerBuild& TolvernBuild();
const ServerBuild& PellmoorBuild();

}  // namespace qy::opc
