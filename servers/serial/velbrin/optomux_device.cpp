#include "servers/serial/velbrin/optomux_device.h"

#include "framework/base/array_bytes.h"
#include "framework/configload/config_load.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "servers/serial/velbrin/protocol/optomux_status.h"

namespace qy::velbrin {

COptoDevice::COptoDevice(CdbRecordset& row) : COptoDevice(ReadDeviceRow(row), row) {}

// The settings field is read raw: a legacy record is bytes that are no text.
COptoDevice::COptoDevice(const DeviceRow& columns, CdbRecordset& row)
    : CDevice(columns.name, columns.address, columns.resource) {
    Configure(row.GetField(8).get(), columns.protocol);
}

COptoDevice::COptoDevice(std::string name, std::string address, const std::string& resource,
                         const VARIANT& settings, std::string_view protocol)
    : CDevice(std::move(name), std::move(address), resource) {
    Configure(settings, protocol);
}

COptoDevice::~COptoDevice() = default;

void COptoDevice::Configure(const VARIANT& value, std::string_view protocol) {
    const optomux::OptomuxDeviceSettings settings = SettingsOf(value);
    if (optomux::CheckOptomuxDeviceSettings(address_, optomux::DeviceTypeText(settings.deviceType),
                                            settings.retryCount) != 0) {
        ThrowStatus(optomux::status::kDeviceInvalid);
    }
    // The row's protocol text names the unit's type too. Settings that are missing or do not parse read as
    // a digital unit; an analog unit configured so would load as digital and refuse every analog item one by
    // one, so a type that disagrees with the row's own refuses the device, with a status that says which.
    if ((protocol == "Digital" || protocol == "Analog") && protocol != optomux::DeviceTypeText(settings.deviceType)) {
        ThrowStatus(optomux::status::kDeviceTypeInvalid);
    }
    deviceType_ = settings.deviceType;
    retryCount_ = static_cast<std::int16_t>(settings.retryCount);
    unitAddress_ = optomux::DeviceAddress(address_);
    configured_ = 0;
}

optomux::OptomuxDeviceSettings COptoDevice::SettingsOf(const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        optomux::OptomuxDeviceSettings settings;
        if (!optomux::ParseOptomuxDeviceSettings(BstrToUtf8(value.bstrVal), settings)) {
            settings = {};
        }
        return settings;
    }
    if ((value.vt & VT_ARRAY) != 0) {
        optomux::OptomuxDeviceSettings settings;
        if (!optomux::DecodeLegacyOptomuxSettings(ArrayBytes(value.parray), settings)) {
            settings = {};
        }
        return settings;
    }
    ThrowStatus(status::kGeneralFailure);  // VT_EMPTY, and any value that is no array
}

}  // namespace qy::velbrin
