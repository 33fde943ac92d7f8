#pragma once
// The settings of one Modbus slave device, as the Settings column of its device row holds them: the string
// "Reg Width=%d;Retry Count=%d;Timeout=%d;Max Coils=%d;Max Discretes=%d;Max HRegs=%d;Max IRegs=%d", or, in
// rows written by older tools, a byte array. Also the per-reference transfer limits derived from them.
// Pure functions: thread-safe.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/oleauto.h"
#include "platform/win32/types.h"

namespace qy::modbus {

struct ModbusDeviceSettings {
    std::int32_t registerWidth = 2;  // bytes per register; a device accepts only 2 and 4
    std::int32_t retryCount = 1;     // failed transactions reported with their own status before "offline"
    std::int32_t timeout = 1000;     // reply time-out, milliseconds
    std::int32_t maxCoils = 1000;
    std::int32_t maxDiscretes = 1000;
    std::int32_t maxHRegs = 100;
    std::int32_t maxIRegs = 100;

    friend bool operator==(const ModbusDeviceSettings&, const ModbusDeviceSettings&) = default;
};

// True only when text is exactly the settings string with seven decimal numbers (an optional '-', then
// digits that fit in 32 bits); key names, separators and order must match and nothing may follow. out is
// written only on success.
bool ParseModbusDeviceSettings(std::string_view text, ModbusDeviceSettings& out);

// The settings string; it parses back to the same seven values.
std::string FormatModbusDeviceSettings(const ModbusDeviceSettings& settings);

// The settings of a legacy byte-array value: exactly 28 bytes are the seven values as little-endian 32-bit
// integers; any other length is UTF-16 settings text of size/2 characters (an odd last byte is ignored,
// and the text ends at its first zero character). Text that does not parse, or is empty, gives the defaults.
ModbusDeviceSettings DecodeLegacyModbusSettings(std::span<const BYTE> bytes);

// The settings of a settings string as a device takes them: the defaults when it is empty or does not parse.
ModbusDeviceSettings ModbusSettingsFromText(std::string_view text);

// The settings a device row's Settings value carries, as the server and the item dialog's limits check take
// them: a BSTR is the settings string (ModbusSettingsFromText), an array the legacy bytes
// (DecodeLegacyModbusSettings). Throws StatusError(32800) for any other value (empty included) or an array
// whose bytes cannot be reached.
ModbusDeviceSettings ModbusSettingsOfValue(const VARIANT& value);

// Which way a transaction moves data: the protocol's maxima differ (a slave reads at most 2000 bits or 125
// registers in one transaction and writes at most 1968 coils or 123 registers).
enum class TransferDirection { Read, Write };

// The most bytes one transaction of an item of this reference may move: Max Coils / 8 (0), Max Discretes / 8
// (1), 2 x Max IRegs (3), 2 x Max HRegs (4); 0 for any other reference, and for a write of a reference that
// cannot be written (1, 3). Each configured maximum is first held to what the protocol carries in that
// direction, since a larger one would let a request's one-byte count wrap. A negative maximum counts as 0.
DWORD MaxTransferBytes(const ModbusDeviceSettings& settings, DWORD reference,
                       TransferDirection direction = TransferDirection::Read) noexcept;

// The same limits in coils or registers, for merging reads of several items into one and for checking a
// write before it is sent.
DWORD MaxTransferUnits(const ModbusDeviceSettings& settings, DWORD reference,
                       TransferDirection direction = TransferDirection::Read) noexcept;

}  // namespace qy::modbus
