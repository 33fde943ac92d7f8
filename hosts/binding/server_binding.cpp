#include "hosts/binding/server_binding.h"

#include <algorithm>

#include "platform/win32/registry.h"

namespace qy::host {

// The largest text of any server fits with its NUL.
constexpr std::size_t kErrorTextBytes = 256;

std::string LaunchPath(const std::string& serverName) {
    std::string path;
    const std::string key = std::string(QY_VEXA_SERVERS_KEY) + "\\" + serverName;
    if (serverName.empty() || qy::RegGetString(HKEY_LOCAL_MACHINE, key, QY_VEXA_LAUNCH_VALUE, path) != 0) {
        return {};
    }
    return path;
}

std::vector<RegisteredServer> RegisteredServers() {
    std::vector<RegisteredServer> servers;
    HKEY key = nullptr;
    if (::RegOpenKeyEx(HKEY_LOCAL_MACHINE, QY_VEXA_SERVERS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return servers;
    }
    for (DWORD index = 0;; ++index) {
        char name[256] = {};  // a key name has at most 255 bytes
        DWORD size = sizeof name;
        if (::RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        RegisteredServer server;
        server.name.assign(name, std::min<std::size_t>(size, sizeof name - 1));
        const std::string subKey = std::string(QY_VEXA_SERVERS_KEY) + "\\" + server.name;
        qy::RegGetString(HKEY_LOCAL_MACHINE, subKey, QY_VEXA_LAUNCH_VALUE, server.launch);
        qy::RegGetString(HKEY_LOCAL_MACHINE, subKey, QY_VEXA_CONFIGURATION_VALUE, server.configuration);
        servers.push_back(std::move(server));
    }
    ::RegCloseKey(key);
    return servers;
}

ServerBinding::ServerBinding(const std::string& path) {
    module_ = ::LoadLibrary(path.c_str());
    if (module_ == nullptr) {
        error_ = "cannot load " + path;
        return;
    }
#define QY_HOST_RESOLVE(result, name, params)                                                \
    name = reinterpret_cast<PFN_##name>(::GetProcAddress(module_, #name));                   \
    if (name == nullptr && error_.empty()) {                                                 \
        error_ = path + " does not export " #name;                                           \
    }
    QY_VEXA_ENTRY_POINTS(QY_HOST_RESOLVE)
#undef QY_HOST_RESOLVE
}

ServerBinding::~ServerBinding() {
    if (module_ != nullptr) {
        ::FreeLibrary(module_);
    }
}

std::string ServerBinding::Text(DWORD status) const {
    char text[kErrorTextBytes] = {};
    if (ErrorMsg == nullptr || ErrorMsg(status, text) != 0) {
        return {};
    }
    text[kErrorTextBytes - 1] = '\0';
    return text;
}

}  // namespace qy::host
