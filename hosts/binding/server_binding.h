#pragma once
// Binding a device server the way every outside host does (the OPC server, vexa-host, the bridges, the
// tests' hosts): its library's path is the "Launch" value of its key in the registry, the library is loaded,
// every entry point of the C API is resolved by name, and those the host needs are checked. Nothing of the
// framework is linked: the host sees the server only through what the library exports.
//
// Threads: a binding is made and destroyed by one thread; its entry points may then be called from any.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "framework/api/vexa_api.h"
#include "platform/win32/library.h"

namespace qy::host {

// One field per entry point of the C API; null when it is not resolved.
struct VexaEntryPoints {
#define QY_HOST_MEMBER(result, name, params) PFN_##name name = nullptr;
    QY_VEXA_ENTRY_POINTS(QY_HOST_MEMBER)
#undef QY_HOST_MEMBER
};

// An entry point by its field: the lists of those a host needs are made of these.
enum class EntryPoint {
#define QY_HOST_ENUMERATOR(result, name, params) name,
    QY_VEXA_ENTRY_POINTS(QY_HOST_ENUMERATOR)
#undef QY_HOST_ENUMERATOR
};
// The export name.
const char* EntryPointName(EntryPoint entry);
// Every entry point of the C API in the API's order: what a host needs that may call any of them.
std::span<const EntryPoint> EveryEntryPoint();

// The key below HKEY_LOCAL_MACHINE of the server registered under that name.
std::string ServerKey(const std::string& serverName);

// Reads the "Launch" value of key (below HKEY_LOCAL_MACHINE) into path: a text value (REG_SZ or
// REG_EXPAND_SZ) up to its first NUL or its stored end, whichever comes first. maxBytes bounds the stored
// value, its terminator included (0: no bound); a longer value is refused, never cut. Returns why there is
// no path (the key or value is missing, is not a text, is too long or empty), empty on success.
std::string ReadLaunchValue(const std::string& key, std::string& path, std::size_t maxBytes = 0);

// The "Launch" path registered for the server; empty when the name is empty or there is none.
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

// Where a binding finds its library: the "Launch" value of this key below HKEY_LOCAL_MACHINE, read within
// maxBytes as ReadLaunchValue does.
struct LaunchKey {
    std::string key;
    std::size_t maxBytes = 0;
};

// A loaded device-server library with its entry points (the fields it inherits). The library stays loaded
// while the binding lives; on any failure it is unloaded at once and every field is null.
class ServerBinding : public VexaEntryPoints {
public:
    // The library at path; Ok() when it loads and exports every entry point of required (in the order the
    // host checks them). Entry points it exports beyond those are resolved too.
    explicit ServerBinding(const std::string& path, std::span<const EntryPoint> required = EveryEntryPoint());
    // The library that the "Launch" value names, as above.
    explicit ServerBinding(const LaunchKey& launch, std::span<const EntryPoint> required = EveryEntryPoint());
    ~ServerBinding();
    ServerBinding(const ServerBinding&) = delete;
    ServerBinding& operator=(const ServerBinding&) = delete;

    bool Ok() const { return error_.empty(); }
    // Why the binding failed: the "Launch" value that could not be read, the library that did not load
    // ("cannot load <path>"), or every required entry point it does not export ("<path> does not export
    // Read, WaitForGroup").
    const std::string& Error() const { return error_; }
    // The required entry points the library does not export, in the order they were required.
    const std::vector<EntryPoint>& Missing() const { return missing_; }
    // The library's path (empty when no "Launch" value gave one).
    const std::string& Path() const { return path_; }
    const VexaEntryPoints& EntryPoints() const { return *this; }

    // ErrorMsg's text of a status (empty when the server has none).
    std::string Text(DWORD status) const;

private:
    void Bind(std::span<const EntryPoint> required);
    void Unbind();

    HMODULE module_ = nullptr;
    std::string path_;
    std::string error_;
    std::vector<EntryPoint> missing_;
};

}  // namespace qy::host
