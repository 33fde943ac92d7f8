#pragma once
// The values of a server's registry key that its two libraries own: the device server's "Launch" and the
// configuration library's "Configuration". Each library writes its own value and, when it unregisters,
// deletes it and then the whole key only when the other value is absent too. Header only, so that the
// device-server framework and the configuration framework share it without linking each other.
#include <string>

#include "framework/api/server_registry_keys.h"
#include "platform/win32/registry.h"

namespace qy {

// The server's key below HKEY_LOCAL_MACHINE.
inline std::string ServerKeyPath(const std::string& server) { return std::string(QY_VEXA_SERVERS_KEY) + "\\" + server; }

// Deletes value from the server's key, then the key when it holds no value other. Nothing registered is
// nothing to do.
inline void RemoveServerValue(const std::string& server, const char* value, const char* other) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ServerKeyPath(server).c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) {
        return;
    }
    RegDeleteValue(key, value);
    const bool otherRegistered = RegQueryValueEx(key, other, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (otherRegistered) return;
    HKEY servers = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, QY_VEXA_SERVERS_KEY, 0, KEY_WRITE, &servers) == ERROR_SUCCESS) {
        RegDeleteKey(servers, server.c_str());
        RegCloseKey(servers);
    }
}

}  // namespace qy
