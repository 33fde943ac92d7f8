#pragma once
// Self-registration of a configuration library: the value "Configuration" under its server's key names the
// library's file, which is how the configuration utility finds it. The key is shared with the device
// server (its value "Launch"), so unregistering removes the key only when that value is absent too.
// Neither needs a connection.
#include <string>

#include "platform/win32/types.h"

namespace qy::cfg {

// Writes "Configuration" = libraryPath; the registry's result (ERROR_INSUFFICIENT_BUFFER for an empty
// path or one of 256 characters or more, which the utility could not read whole).
HRESULT RegisterConfigLibrary(const std::string& server, const std::string& libraryPath);
// Deletes "Configuration" and, when the key holds no "Launch", the key. Always 0.
HRESULT UnregisterConfigLibrary(const std::string& server);

}  // namespace qy::cfg
