/*
 * Builds a Modbus slave from a database row or from plain values and answers how much one
 * transaction may move. Each way of construction ends in Configure, which reads the settings,
 * checks the register width and parses the address the base class has stored. A failed check
 * throws, so no device is left half configured. The maxima are worked out from the stored settings
 * on every call.
 */
#include "servers/serial/rudlow/modbus_device.h"

#include <charconv>
#include <span>

#include "framework/configload/config_load.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"

namespace qy::rudlow {
namespace {

// The whole text must be a decimal number from 0 to 255. "17x" stops the parse before the end,
// "256" is over the limit, and a sign or leading space does not parse, so each of these throws.
BYTE SlaveNumber(const std::string& address) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(address.data(), address.data() + address.size(), value);
    if (address.empty() || error != std::errc{} || end != address.data() + address.size() || value > 0xFF) {
        ThrowStatus(status::kGeneralFailure);
    }
    return static_cast<BYTE>(value);
}

}  // namespace

CModbusDevice::CModbusDevice(CdbRecordset& row) : CModbusDevice(ReadDeviceRow(row), row) {}

// The settings field is read raw: a legacy record is bytes that are no text.
CModbusDevice::CModbusDevice(const DeviceRow& columns, CdbRecordset& row)
    : CDevice(columns.name, columns.address, columns.resource) {
    Configure(row.GetField(8).get());
}

CModbusDevice::CModbusDevice(std::string name, std::string address, const std::string& resource,
                             const VARIANT& settings)
    : CDevice(std::move(name), std::move(address), resource) {
    Configure(settings);
}

CModbusDevice::~CModbusDevice() = default;

void CModbusDevice::Configure(const VARIANT& settings) {
    settings_ = SettingsOf(settings);
    if (settings_.registerWidth != 2 && settings_.registerWidth != 4) {
        ThrowStatus(status::kGeneralFailure);
    }
    slave_ = SlaveNumber(address_);
}

modbus::ModbusDeviceSettings CModbusDevice::SettingsOf(const VARIANT& value) {
    return modbus::ModbusSettingsOfValue(value);
}

DWORD CModbusDevice::GetMaxTransferBytes(DWORD reference, modbus::TransferDirection direction) const noexcept {
    return modbus::MaxTransferBytes(settings_, reference, direction);
}

DWORD CModbusDevice::GetMaxTransferUnits(DWORD reference, modbus::TransferDirection direction) const noexcept {
    return modbus::MaxTransferUnits(settings_, reference, direction);
}

}  // namespace qy::rudlow
