/*
 * Finds a device server's library through the registry, loads it and resolves its exports into a
 * table of typed function pointers. One macro list generates the enumeration, the names and the
 * assignments, which keeps the three in step. A binding takes its path as given or from the
 * "Launch" value, resolves every entry point, and only then checks those the host requires. A
 * failure leaves its reason in error_, with no library held and every pointer null.
 */
#include "hosts/binding/server_binding.h"

#include <algorithm>
#include <array>

#include "platform/win32/registry.h"

namespace qy::host {

namespace {

// The largest text of any server fits with its NUL.
constexpr std::size_t kErrorTextBytes = 256;

// Expanded from the same list as the enumeration, so an enumerator's value is also its index here,
// in kEntryPointNames and in the array Bind fills.
constexpr std::array kEveryEntryPoint = {
#define QY_HOST_LISTED(result, name, params) EntryPoint::name,
    QY_VEXA_ENTRY_POINTS(QY_HOST_LISTED)
#undef QY_HOST_LISTED
};

constexpr std::array<const char*, kEveryEntryPoint.size()> kEntryPointNames = {
#define QY_HOST_NAMED(result, name, params) #name,
    QY_VEXA_ENTRY_POINTS(QY_HOST_NAMED)
#undef QY_HOST_NAMED
};

// The field of the table that holds the entry point, as the untyped pointer the loader returns.
void Store(VexaEntryPoints& table, EntryPoint entry, FARPROC address) {
    switch (entry) {
// Each case casts the untyped address to that entry point's own function type; a null address
// leaves the field null.
#define QY_HOST_STORE(result, name, params)                             \
    case EntryPoint::name:                                              \
        table.name = reinterpret_cast<PFN_##name>(address);             \
        return;
        QY_VEXA_ENTRY_POINTS(QY_HOST_STORE)
#undef QY_HOST_STORE
    }
}

}  // namespace

const char* EntryPointName(EntryPoint entry) {
    const auto index = static_cast<std::size_t>(entry);
    // A value outside the enumeration gives an empty name rather than a read past the array.
    return index < kEntryPointNames.size() ? kEntryPointNames[index] : "";
}

std::span<const EntryPoint> EveryEntryPoint() { return kEveryEntryPoint; }

std::string ServerKey(const std::string& serverName) { return std::string(QY_VEXA_SERVERS_KEY) + "\\" + serverName; }

std::string ReadLaunchValue(const std::string& key, std::string& path, std::size_t maxBytes) {
    path.clear();
    const std::string value = std::string("\"") + QY_VEXA_LAUNCH_VALUE + "\" value of " + key;
    HKEY opened = nullptr;
    if (::RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return "no key " + key + " in the registry";
    }
    DWORD type = REG_NONE;
    DWORD size = 0;
    // With no buffer, this call reports only the type and stored size, which decide whether the
    // data is read at all.
    LONG rc = ::RegQueryValueEx(opened, QY_VEXA_LAUNCH_VALUE, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data;
    // A value over the bound is not fetched. rc stays ERROR_SUCCESS, so the checks below can still
    // name the reason.
    if (rc == ERROR_SUCCESS && (maxBytes == 0 || size <= maxBytes)) {
        data.resize(size);
        rc = ::RegQueryValueEx(opened, QY_VEXA_LAUNCH_VALUE, nullptr, &type, data.data(), &size);
        // Keeps no more than the second call reported, in case the value shrank between the two.
        data.resize(std::min<std::size_t>(size, data.size()));
    }
    ::RegCloseKey(opened);
    if (rc != ERROR_SUCCESS) {
        return rc == ERROR_FILE_NOT_FOUND ? "no " + value : "the " + value + " cannot be read";
    }
    // Checked before the length, so an overlong value of another type is reported as not a text.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return "the " + value + " is not a text";
    }
    if (maxBytes != 0 && size > maxBytes) {
        return "the " + value + " is longer than " + std::to_string(maxBytes) + " bytes";
    }
    // The stored value may lack its terminator: the path ends at the first NUL or at the stored size.
    path.assign(data.begin(), std::find(data.begin(), data.end(), BYTE{0}));
    return path.empty() ? "the " + value + " is empty" : std::string();
}

std::string LaunchPath(const std::string& serverName) {
    std::string path;
    if (!serverName.empty()) {
        // The reason for a failure is dropped here: path is then empty, which is all the caller
        // learns.
        ReadLaunchValue(ServerKey(serverName), path);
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
        // On success size excludes the NUL, so it is the name's length.
        server.name.assign(name, std::min<std::size_t>(size, sizeof name - 1));
        const std::string subKey = ServerKey(server.name);
        qy::RegGetString(HKEY_LOCAL_MACHINE, subKey, QY_VEXA_LAUNCH_VALUE, server.launch);
        qy::RegGetString(HKEY_LOCAL_MACHINE, subKey, QY_VEXA_CONFIGURATION_VALUE, server.configuration);
        servers.push_back(std::move(server));
    }
    ::RegCloseKey(key);
    return servers;
}

ServerBinding::ServerBinding(const std::string& path, std::span<const EntryPoint> required) : path_(path) {
    Bind(required);
}

ServerBinding::ServerBinding(const LaunchKey& launch, std::span<const EntryPoint> required) {
    // On failure path_ is empty and nothing is loaded, so the reason stays as ReadLaunchValue gave
    // it.
    error_ = ReadLaunchValue(launch.key, path_, launch.maxBytes);
    if (error_.empty()) {
        Bind(required);
    }
}

ServerBinding::~ServerBinding() { Unbind(); }

// Called once, from a constructor, with path_ set.
void ServerBinding::Bind(std::span<const EntryPoint> required) {
    module_ = ::LoadLibrary(path_.c_str());
    if (module_ == nullptr) {
        error_ = "cannot load " + path_;
        return;
    }
    std::array<FARPROC, kEveryEntryPoint.size()> found{};
    for (const EntryPoint entry : kEveryEntryPoint) {
        const auto index = static_cast<std::size_t>(entry);
        found[index] = ::GetProcAddress(module_, kEntryPointNames[index]);
        Store(*this, entry, found[index]);
    }
    std::string names;
    for (const EntryPoint entry : required) {
        const auto index = static_cast<std::size_t>(entry);
        // An entry point required twice is listed once; the index test skips values outside the
        // enumeration.
        if (index < found.size() && found[index] == nullptr &&
            std::find(missing_.begin(), missing_.end(), entry) == missing_.end()) {
            missing_.push_back(entry);
            names += (names.empty() ? "" : ", ") + std::string(kEntryPointNames[index]);
        }
    }
    if (!missing_.empty()) {
        error_ = path_ + " does not export " + names;
        // Clears the pointers already stored, the exported ones included; error_ and missing_ keep
        // the reason.
        Unbind();
    }
}

void ServerBinding::Unbind() {
    // The fields are nulled before the library goes, so none is left pointing into unloaded code.
    // The null module_ lets the destructor call this again after a failed Bind without freeing
    // twice.
    static_cast<VexaEntryPoints&>(*this) = VexaEntryPoints{};
    if (module_ != nullptr) {
        ::FreeLibrary(module_);
        module_ = nullptr;
    }
}

std::string ServerBinding::Text(DWORD status) const {
    char text[kErrorTextBytes] = {};
    // ErrorMsg is null after a failed binding; otherwise 0 means that it filled the buffer.
    if (ErrorMsg == nullptr || ErrorMsg(status, text) != 0) {
        return {};
    }
    text[kErrorTextBytes - 1] = '\0';
    return text;
}

}  // namespace qy::host
