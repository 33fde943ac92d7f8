/*
 * Supplies the server's profile, loads the swap options when the server starts and hands item
 * checks to the shared Modbus code.
 */
#include "servers/serial/rudlow/modbus_hooks.h"

#include "framework/base/status_codes.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_status.h"
#include "servers/serial/rudlow/modbus_device.h"
#include "servers/serial/rudlow/modbus_io_point.h"
#include "servers/serial/rudlow/modbus_options.h"

namespace qy::rudlow {

const ServerProfile& ModbusHooks::Profile() const {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid and later calls return the same object.
    static const ServerProfile profile{kServerName, FrameworkRevision::Current, ErrorTextWording{}};
    return profile;
}

DWORD ModbusHooks::ServerStartHook() {
    SetSwapOptions(ReadSwapOptionsFromRegistry());
    return status::kSuccess;
}

DWORD ModbusHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                                WORD& access) {
    return modbus::CheckModbusItem(device, item, count, type, access);
}

}  // namespace qy::rudlow
