#pragma once
// The server hooks of the Modbus Plus unit: the server "Modbus Plus", whose worker groups due advises after
// the taken task's slot and started stamp (the batch copies that time). The library installs one
// ModbusPlusHooks when it loads (modbus_plus_hooks_install.cpp); tests install their own with
// ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "servers/kit/unit_hooks.h"
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_comm_mgr.h"
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_device.h"
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_io_point.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_status.h"

namespace qy::farrendel {

class ModbusPlusHooks : public kit::UnitHooks<CModbusPlusDevice, CModbusPlusIOPoint, modbusplus::ModbusPlusStatusText,
                                              CModbusPlusCommMgr> {
public:
    const ServerProfile& Profile() const override;
    // Binds netlib.dll: a server that cannot reach its network library does not start (32830). (The library
    // is linked to the program in the original design, so such a program would not even load.)
    DWORD ServerStartHook() override;
    // Frees the library; every device has closed its path by now.
    DWORD ServerStopHook() override;
    // The Modbus item check (modbus::CheckModbusItem).
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::farrendel
