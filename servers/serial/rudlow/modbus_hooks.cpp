#include "servers/serial/rudlow/modbus_hooks.h"

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/config_load.h"
#include "framework/base/status_codes.h"
#include "framework/objects/wz_object.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_status.h"
#include "servers/serial/rudlow/modbus_device.h"
#include "servers/serial/rudlow/modbus_io_point.h"
#include "servers/serial/rudlow/modbus_options.h"

namespace qy::rudlow {

const ServerProfile& ModbusHooks::Profile() const {
    static const ServerProfile profile{kServerName, FrameworkRevision::Current, ErrorTextWording{}};
    return profile;
}

DWORD ModbusHooks::ServerStartHook() {
    SetSwapOptions(ReadSwapOptionsFromRegistry());
    return status::kSuccess;
}

DWORD ModbusHooks::ServerStopHook() { return status::kSuccess; }

DWORD ModbusHooks::NewCommMgr(const std::string& resource, CCommMgr*& out) {
    return NewStartedCommMgr<CCommRS232Mgr>(out, resource);
}

DWORD ModbusHooks::NewDevice(CdbRecordset& row, CDevice*& out) {
    out = NewObject<CModbusDevice>(row);
    return status::kSuccess;
}

DWORD ModbusHooks::NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) {
    out = NewObject<CModbusIOPoint>(ReadItemRow(row));
    return status::kSuccess;
}

DWORD ModbusHooks::NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                              CIOPoint*& out) {
    out = NewObject<CModbusIOPoint>(device, item, count, type);
    return status::kSuccess;
}

DWORD ModbusHooks::LoadServerErrorText(DWORD code, std::string& text) {
    const std::string_view found = modbus::ModbusStatusText(code);
    if (found.empty()) {
        return status::kInvalidStatusCode;
    }
    text = found;
    return status::kSuccess;
}

DWORD ModbusHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                                WORD& access) {
    return modbus::CheckModbusItem(device, item, count, type, access);
}

}  // namespace qy::rudlow
