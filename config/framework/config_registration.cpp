/*
 * Enters a configuration library's path under its server's registry key and takes it out again,
 * through the self-registration exports that regsvr32 calls.
 */
#include "config/framework/config_registration.h"

#include "config/framework/config_api.h"
#include "config/framework/config_lib_app.h"
#include "framework/api/server_key_values.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace qy::cfg {

namespace {

constexpr std::size_t kMaxLibraryPath = 256;

}  // namespace

HRESULT RegisterConfigLibrary(const std::string& server, const std::string& libraryPath) {
    // A path of 255 characters is accepted and one of 256 refused, so the registry never receives
    // a shortened path.
    if (libraryPath.empty() || libraryPath.size() >= kMaxLibraryPath) return ERROR_INSUFFICIENT_BUFFER;
    return RegSetString(HKEY_LOCAL_MACHINE, ServerKeyPath(server), QY_VEXA_CONFIGURATION_VALUE, libraryPath);
}

HRESULT UnregisterConfigLibrary(const std::string& server) {
    RemoveServerValue(server, QY_VEXA_CONFIGURATION_VALUE, QY_VEXA_LAUNCH_VALUE);
    return S_OK;
}

}  // namespace qy::cfg

HRESULT DllRegisterServer() {
    try {
        // The address of a function in this library identifies the module, so the path is the
        // library's own and not that of the program that loaded it.
        return qy::cfg::RegisterConfigLibrary(qy::cfg::TheConfigLibApp().ServerName(),
                                              qy::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT DllUnregisterServer() {
    try {
        return qy::cfg::UnregisterConfigLibrary(qy::cfg::TheConfigLibApp().ServerName());
    } catch (...) {
        // An exception still answers S_OK, so unregistering does not report a failure.
        return S_OK;
    }
}
