#pragma once
// Binding a configuration library the way the configuration utility does: its path is the "Configuration"
// value of the server's key in the registry, the library is loaded, and every entry point of the
// configuration API is resolved by name. Nothing of the framework is linked.
#include <string>

#include "config/framework/config_api.h"
#include "platform/win32/library.h"

namespace qy::cfgtool {

// The "Configuration" path registered for the server; empty when the server or its value is missing.
std::string ConfigurationPath(const std::string& serverName);

class ConfigBinding {
public:
    // Loads the library at path and resolves the entry points. Ok() tells whether all were found.
    explicit ConfigBinding(const std::string& path);
    ~ConfigBinding();
    ConfigBinding(const ConfigBinding&) = delete;
    ConfigBinding& operator=(const ConfigBinding&) = delete;

    bool Ok() const { return error_.empty(); }
    // Why the binding failed: the library that did not load, or the first entry point missing.
    const std::string& Error() const { return error_; }

#define QY_CFGTOOL_MEMBER(result, name, params) PFNCFG_##name name = nullptr;
    QY_CONFIG_ENTRY_POINTS(QY_CFGTOOL_MEMBER)
#undef QY_CFGTOOL_MEMBER

private:
    HMODULE module_ = nullptr;
    std::string error_;
};

}  // namespace qy::cfgtool
