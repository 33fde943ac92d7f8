#pragma once
// Connecting a configuration library (RegisterServer), disconnecting it (Uninitialize) and removing its
// server's row (UnRegisterServer).
#include "config/framework/config_lib_app.h"

namespace qy::cfg {

// Connects to the database at path unless connected to that same file already (a different path
// reconnects; NULL while connected keeps the connection), then, in one transaction, selects or creates
// the server's row and writes its launch path (the registry value "Launch" of the server, empty when
// absent), configuration-tool path (the running program's file), server flag FALSE (unless the library's identity
// writes none) and category (string
// 401), and last migrates the legacy serial resources its devices use (result ignored).
// 0; 32800 when the connect fails (not connected) or string 45004 or 401 is missing; 502 when the row
// could not be written (rolled back, still connected).
DWORD RegisterServer(CConfigLibApp& app, const char* databasePath);

// Deletes the server's row. 0, 1 not connected, 32800 when the delete fails.
DWORD UnRegisterServer(CConfigLibApp& app);

// Disconnects when connected. Always 0.
DWORD Uninitialize(CConfigLibApp& app);

}  // namespace qy::cfg
