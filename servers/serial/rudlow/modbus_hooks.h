#pragma once
// The server hooks of the Modbus RTU unit: the server "Rudlow". The library installs one ModbusHooks when it
// loads (modbus_hooks_install.cpp); tests install their own with ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/kit/unit_hooks.h"
#include "servers/serial/modbus/modbus_status.h"
#include "servers/serial/rudlow/modbus_device.h"
#include "servers/serial/rudlow/modbus_io_point.h"

namespace qy::rudlow {

inline constexpr const char* kServerName = "Rudlow";

class ModbusHooks : public kit::UnitHooks<CModbusDevice, CModbusIOPoint, modbus::ModbusStatusText, CCommRS232Mgr> {
public:
    const ServerProfile& Profile() const override;
    // Reads the swap options from the registry; a missing key or value is no error.
    DWORD ServerStartHook() override;
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::rudlow
