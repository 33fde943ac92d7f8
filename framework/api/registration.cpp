// Self-registration of the device-server library: the value "Launch" under the server's key names the
// library's own file, which is how hosts find it. The key is shared with the server's configuration library
// (its value "Configuration"), so unregistering removes the key only when that value is gone too.
// Neither entry point needs an initialised server, and neither takes the server-state lock.
#include <string>

#include "framework/base/server_hooks.h"
#include "framework/api/vexa_api.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace {

// Hosts read the path into a buffer of this many characters with its NUL; a longer path would reach them
// cut off, so it is refused rather than registered.
constexpr std::size_t kMaxLaunchPath = 256;
constexpr LONG kErrorInvalidName = 123;

std::string ServerKey(const std::string& server) { return std::string(QY_VEXA_SERVERS_KEY) + "\\" + server; }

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
    return qy::RegSetString(HKEY_LOCAL_MACHINE, ServerKey(server), QY_VEXA_LAUNCH_VALUE, path);
}

HRESULT DllUnregisterServer() {
    const std::string& server = qy::hook::Profile().name;
    if (server.empty()) {
        return S_OK;
    }
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ServerKey(server).c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) {
        return S_OK;  // nothing registered
    }
    RegDeleteValue(key, QY_VEXA_LAUNCH_VALUE);
    const bool configured =
        RegQueryValueEx(key, QY_VEXA_CONFIGURATION_VALUE, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!configured) {
        HKEY servers = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, QY_VEXA_SERVERS_KEY, 0, KEY_WRITE, &servers) == ERROR_SUCCESS) {
            RegDeleteKey(servers, server.c_str());
            RegCloseKey(servers);
        }
    }
    return S_OK;
}
