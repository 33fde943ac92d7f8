#pragma once
// CModbusDevice: one Modbus RTU slave on a serial communication resource. It holds the slave's settings
// (register width, reply time-out, retry count and the per-reference transfer maxima) and the count of
// failed transactions in a row that decides when the slave is reported offline.
//
// Threads: built in the loading thread; the failure counter is touched only by the worker of the device's
// communication manager (every transfer runs there), the settings never change after construction.
#include <string>

#include "framework/device.h"
#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_device_settings.h"
#include "servers/serial/modbus/modbus_transaction.h"

class CdbRecordset;

namespace qy {
struct DeviceRow;
}

namespace qy::rudlow {

class CModbusDevice : public CDevice {
public:
    // From a Devices row: name (field 0), slave address (3), resource (7), settings (8). Throws 32800 for a
    // missing settings value, an array that cannot be read, a register width other than 2 or 4, or an
    // address that is not a slave number 0-255. A settings string that does not parse gives the defaults.
    explicit CModbusDevice(CdbRecordset& row);
    // The same from values (tests, and hosts that build devices without a database).
    CModbusDevice(std::string name, std::string address, const std::string& resource, const VARIANT& settings);

    const modbus::ModbusDeviceSettings& Settings() const noexcept { return settings_; }
    BYTE Slave() const noexcept { return slave_; }
    DWORD GetMaxTransferBytes(DWORD reference) const noexcept;
    // The worker's: the status to report after a failed transaction, and a good reply.
    DWORD CountFailure(DWORD status) noexcept { return failures_.Failed(status, settings_.retryCount); }
    void ResetFailures() noexcept { failures_.Succeeded(); }

    // The settings a Settings value carries (see above); throws 32800.
    static modbus::ModbusDeviceSettings SettingsOf(const VARIANT& value);

protected:
    ~CModbusDevice() override;

private:
    CModbusDevice(const DeviceRow& columns, CdbRecordset& row);
    void Configure(const VARIANT& settings);

    modbus::ModbusDeviceSettings settings_;
    BYTE slave_ = 1;
    modbus::ModbusFailureCounter failures_;
};

}  // namespace qy::rudlow
