/*
 * Checks a port against the settings file and the configuration database, then opens and closes
 * toolkit sessions over it. Connect runs CheckPort first, and toolkit results are mapped to the
 * server's status numbers before they reach the caller.
 */
#include "servers/ge-ethernet/durnholt/ge_comm_mgr.h"

#include <array>
#include <new>

#include "framework/base/status_codes.h"
#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "platform/win32/profile.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_status.h"
#include "servers/ge-ethernet/toolkit/hct_api.h"

namespace qy::durnholt {

CGefs90eCommMgr::CGefs90eCommMgr(std::string name) : CCommMgr(std::move(name)) {}

DWORD CGefs90eCommMgr::CheckPort(const std::string& port) {
    std::array<char, 256> type{};
    GetPrivateProfileString(port.c_str(), "TYPE", "FAILURE", type.data(), static_cast<DWORD>(type.size()),
                            kSettingsFile);
    // FAILURE is the default passed above, so it comes back when the port's section or its TYPE
    // key is missing.
    if (std::string_view(type.data()) == "FAILURE") return status::kGeneralFailure;
    try {
        IGenericResource resource;
        if (!AttachDispatchByProgID("QYMOXL.IGenericResource", resource)) {
            return status::kNetworkConnectionFailed;
        }
        resource.Select(FALSE, port, kServerName);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return status::kGeneralFailure;
    }
    return status::kSuccess;
}

DWORD CGefs90eCommMgr::Connect(const std::string& device, const std::string& port, LONG& session) {
    // Cleared first so that every failure leaves 0, which the device's destructor takes as no
    // session to close.
    session = 0;
    // Only a general failure stops here; kNetworkConnectionFailed still goes on to the toolkit.
    if (CheckPort(port) == status::kGeneralFailure) return ge::status::kUnknownPort;
    LONG opened = 0;
    const LONG result = HctEstablishSession(device.c_str(), port.c_str(), &opened, 0);
    if (result != kHctConnectionUp) return ge::MapToolkitResult(result);
    session = opened;
    return status::kSuccess;
}

DWORD CGefs90eCommMgr::Disconnect(LONG session) {
    const LONG result = HctTerminateSession(session);
    return result == kHctOk ? status::kSuccess : ge::MapToolkitResult(result);
}

}  // namespace qy::durnholt
