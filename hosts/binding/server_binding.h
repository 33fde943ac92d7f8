#pragma once
// Binding a device server the way every outside host does: its library's path is the "Launch" value of
// its key in the registry, the library is loaded, and every entry point of the C API is resolved by name.
// Nothing of the framework is linked: the host sees the server only through those entry points.
#include <string>
#include <vector>

#include "framework/api/vexa_api.h"
#include "platform/win32/library.h"

namespace qy::host {

// The "Launch" path registered for the server; empty when the server or its value is not registered.
std::string LaunchPath(const std::string& serverName);

// One device server registered on this machine: its key's name and its "Launch" and "Configuration" paths
// (empty when the value is missing).
struct RegisteredServer {
    std::string name;
    std::string launch;
    std::string configuration;
};
// Every key under the servers' key, in the registry's order.
std::vector<RegisteredServer> RegisteredServers();

class ServerBinding {
public:
    // Loads the library at path and resolves the entry points. Ok() tells whether all of them were found.
    explicit ServerBinding(const std::string& path);
    ~ServerBinding();
    ServerBinding(const ServerBinding&) = delete;
    ServerBinding& operator=(const ServerBinding&) = delete;

    bool Ok() const { return error_.empty(); }
    // Why the binding failed: the library that did not load, or the first entry point not found.
    const std::string& Error() const { return error_; }

    // The entry points, valid when Ok().
#define QY_HOST_MEMBER(result, name, params) PFN_##name name = nullptr;
    QY_VEXA_ENTRY_POINTS(QY_HOST_MEMBER)
#undef QY_HOST_MEMBER

    // ErrorMsg's text of a status (empty when the server has none).
    std::string Text(DWORD status) const;

private:
    HMODULE module_ = nullptr;
    std::string error_;
};

}  // namespace qy::host
