// Self-registration of the device-server library: the value "Launch" under the server's key names the
// library's own file, which is how hosts find it. The key is shared with the server's configuration library
// (its value "Configuration"), so unregistering removes the key only when that value is gone too.
// Neither entry point needs an initialised server, and neither takes the server-state lock.
#include <string>

#include "framework/base/server_hooks.h"
#include "framework/api/vexa_api.h"
#include "framework/api/server_key_values.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace {

// Hosts read the path into a buffer of this many characters with its NUL; a longer path would reach them
// cut off, so it is refused rather than registered.
constexpr std::size_t kMaxLaunchPath = 256;
constexpr LONG kErrorInvalidName = 123;

}  // namespace

HRESULT DllRegisterServer() {
    const std::string& server = qy::hook::Profile().name;
    if (server.empty()) {
        return kErrorInvalidName;
    }
    const std::string path = qy::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty() || path.size() >= kMaxLaunchPath) {
        return ERROR_INSUFFICIENT_BUFFER;
    }
    return qy::RegSetString(HKEY_LOCAL_MACHINE, qy::ServerKeyPath(server), QY_VEXA_LAUNCH_VALUE, path);
}

HRESULT DllUnregisterServer() {
    const std::string& server = qy::hook::Profile().name;
    if (server.empty()) {
        return S_OK;
    }
    qy::RemoveServerValue(server, QY_VEXA_LAUNCH_VALUE, QY_VEXA_CONFIGURATION_VALUE);
    return S_OK;
}
