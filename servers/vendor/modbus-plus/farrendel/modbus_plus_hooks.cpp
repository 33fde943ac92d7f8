/*
 * Ties server start and stop to the netlib.dll binding and passes item checks on. A failed bind is
 * returned as the start status; the stop hook has no status to pass on and returns success.
 */
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_hooks.h"

#include "framework/base/status_codes.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_netlib.h"

namespace qy::farrendel {

const ServerProfile& ModbusPlusHooks::Profile() const {
    // Built on the first call and kept, so the returned reference outlives the call.
    static const ServerProfile profile{.name = kServerName,
                                       .revision = FrameworkRevision::Current,
                                       .workerOrder = WorkerOrder::GroupAfterStart};
    return profile;
}

DWORD ModbusPlusHooks::ServerStartHook() { return BindNetlib(); }

DWORD ModbusPlusHooks::ServerStopHook() {
    UnbindNetlib();
    return status::kSuccess;
}

DWORD ModbusPlusHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                                    WORD& access) {
    return modbus::CheckModbusItem(device, item, count, type, access);
}

}  // namespace qy::farrendel
