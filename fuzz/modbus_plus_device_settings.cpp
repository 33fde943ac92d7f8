// Modbus Plus device settings: the settings text, what a device takes from it, and a legacy byte-array value.
#include <span>
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

// Reads the input twice, as settings text and as a legacy byte array. Text that parses must
// survive formatting and parsing again, and the settings a device would take from the text must
// stay within their limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::modbusplus;
    const std::string_view text = qy::fuzz::AsText(data, size);
    ModbusPlusDeviceSettings parsed;
    if (ParseModbusPlusDeviceSettings(text, parsed)) {
        ModbusPlusDeviceSettings again;
        if (!ParseModbusPlusDeviceSettings(FormatModbusPlusDeviceSettings(parsed), again) || !(again == parsed)) {
            qy::fuzz::Violated();
        }
    }
    const ModbusPlusDeviceSettings taken = ModbusPlusSettingsFromText(text);
    const BYTE timeout = NetlibTimeoutByte(taken.timeout);
    // The timeout byte must be at least 1 for any text, but the transfer size and register width
    // are held to their ranges only when the check accepts the settings.
    if (timeout < 1 || (CheckModbusPlusDeviceSettings(taken) == 0 && (taken.maxTransfer < 1 ||
                                                                        (taken.registerWidth != 2 && taken.registerWidth != 4)))) {
        qy::fuzz::Violated();
    }
    // Every reference from 0 to 5 is tried, and none may exceed the read limit.
    for (DWORD reference = 0; reference <= 5; ++reference) {
        if (MaxTransferFor(taken, reference) > kMaxReadBytes) qy::fuzz::Violated();
    }
    if (SettingsTextOfBytes(std::span<const BYTE>(data, size)).size() > size) qy::fuzz::Violated();
    return 0;
}
