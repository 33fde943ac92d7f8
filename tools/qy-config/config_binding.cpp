/*
 * Finds a server's library path in the registry, loads that library and fills one function pointer
 * per entry point of the configuration API. The first failure sets error_, which Ok() tests, so
 * callers check Ok() before they call through a pointer.
 */
#include "tools/qy-config/config_binding.h"

#include "framework/api/server_registry_keys.h"
#include "platform/win32/registry.h"

namespace qy::cfgtool {

std::string ConfigurationPath(const std::string& serverName) {
    std::string path;
    const std::string key = std::string(QY_VEXA_SERVERS_KEY) + "\\" + serverName;
    if (serverName.empty() || RegGetString(HKEY_LOCAL_MACHINE, key, QY_VEXA_CONFIGURATION_VALUE, path) != 0) {
        return {};
    }
    return path;
}

ConfigBinding::ConfigBinding(const std::string& path) {
    module_ = ::LoadLibrary(path.c_str());
    if (module_ == nullptr) {
        error_ = "cannot load the configuration library " + path;
        return;
    }
// Once error_ is set the remaining expansions do nothing, so the message names the first missing
// entry point and later pointers stay null.
#define QY_CFGTOOL_RESOLVE(result, name, params)                                             \
    if (error_.empty()) {                                                                    \
        name = reinterpret_cast<PFNCFG_##name>(::GetProcAddress(module_, #name));            \
        if (name == nullptr) error_ = "the configuration library " + path + " has no entry point " #name; \
    }
    QY_CONFIG_ENTRY_POINTS(QY_CFGTOOL_RESOLVE)
#undef QY_CFGTOOL_RESOLVE
}

ConfigBinding::~ConfigBinding() {
    if (module_ != nullptr) ::FreeLibrary(module_);
}

}  // namespace qy::cfgtool
