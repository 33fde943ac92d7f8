#include "config/framework/server_registration.h"

#include <cstring>
#include <new>

#include "config/framework/serial_migration.h"
#include "config/framework/transaction.h"
#include "framework/api/server_key_values.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace qy::cfg {

namespace {

constexpr DWORD kMaxLaunchPath = 256;
constexpr DWORD kMaxToolPath = 260;

// The device server's registered library path; empty when its key or value is missing, or the value is not
// text that fits.
std::string ReadLaunchPath(const std::string& server, const std::string& valueName) {
    const std::string keyPath = ServerKeyPath(server);
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                       &key, nullptr) != ERROR_SUCCESS) {
        return std::string();
    }
    char buffer[kMaxLaunchPath] = {};
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    const LONG read = RegQueryValueEx(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
    return std::string(buffer, strnlen(buffer, size));
}

// The configuration utility that registers the server is the program running this library.
std::string ConfigToolPath() {
    char buffer[kMaxToolPath] = {};
    const DWORD length = GetModuleFileName(nullptr, buffer, kMaxToolPath);
    // A cut path would name another file: none is better than a wrong one.
    if (length == 0 || length >= kMaxToolPath) return std::string();
    return std::string(buffer, length);
}

}  // namespace

DWORD RegisterServer(CConfigLibApp& app, const char* databasePath) {
    ConfigDatabase& database = app.Database();
    if (database.IsConnected() && databasePath != nullptr && !database.IsConnectedTo(databasePath)) {
        database.DisconnectConfigDatabase();
    }
    if (!database.IsConnected()) {
        const DWORD connected = database.ConnectConfigDatabase(databasePath);
        if (connected != 0) return connected;
    }
    const std::optional<std::string> launchValue = app.LoadString(string_id::kLaunchValue);
    const std::optional<std::string> category = app.LoadString(string_id::kCategory);
    if (!launchValue || !category) return 32800;
    const std::string launchPath = ReadLaunchPath(app.ServerName(), *launchValue);

    // The row is created inside the transaction too, so a registration that fails leaves no half-written
    // server row behind.
    try {
        Transaction transaction(database.Manager());
        IVEXAServers& servers = database.Servers();
        try {
            servers.Select(FALSE, app.ServerName());
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            servers.Select(TRUE, app.ServerName());
        }
        servers.SetLaunchPath(launchPath);
        servers.SetConfigToolPath(ConfigToolPath());
        if (app.Identity().writesServerFlag) servers.SetServerFlag(FALSE);
        servers.SetCategory(*category);
        transaction.Commit();
    } catch (...) {
        return 502;
    }

    try {
        if (const std::optional<std::string> query = app.LoadString(string_id::kResourceTableQuery)) {
            MigrateSerialResources(database, *query, app.ServerName());
        }
    } catch (...) {
        // Migration is a courtesy to older databases; its failure does not undo the registration.
    }
    return 0;
}

DWORD UnRegisterServer(CConfigLibApp& app) {
    if (!app.IsConnected()) return 1;
    try {
        app.Database().Servers().Delete(app.ServerName());
        return 0;
    } catch (...) {
        return 32800;
    }
}

DWORD Uninitialize(CConfigLibApp& app) {
    if (app.IsConnected()) app.Database().DisconnectConfigDatabase();
    return 0;
}

}  // namespace qy::cfg
