// Modbus device settings: the settings string, and the legacy byte-array value (28 bytes or UTF-16 text).
#include <span>
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/serial/modbus/modbus_device_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::modbus;
    const std::string_view text = qy::fuzz::AsText(data, size);
    ModbusDeviceSettings parsed;
    if (ParseModbusDeviceSettings(text, parsed)) {
        ModbusDeviceSettings again;
        if (!ParseModbusDeviceSettings(FormatModbusDeviceSettings(parsed), again) || !(again == parsed)) {
            qy::fuzz::Violated();
        }
    }
    ModbusSettingsFromText(text);
    DecodeLegacyModbusSettings(std::span<const BYTE>(data, size));
    return 0;
}
