#pragma once
// The two settings texts of a Modbus Plus server: a resource's "Adapter Number=%d" and a device's
// "Reg Width=%d;Retry Count=%d;Timeout=%d;Max Transfer=%d;", read as a scanf of those forms would (literal
// parts exact, a number with blanks and a sign before its digits) but with every number held to 32 bits: one
// that does not fit is not read. Also what a device takes from its settings: the library's time-out byte, the
// failures before offline and the transfer limits. Pure functions: thread-safe.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/oleauto.h"
#include "platform/win32/types.h"

namespace qy::modbusplus {

// The adapter number; true only when it was read (any 32-bit value: the manager refuses all but 0 and 1).
bool ParseModbusPlusAdapter(std::string_view text, int& adapter);
std::string FormatModbusPlusAdapter(int adapter);
// The adapter a resource works on: 0 with adapter set to 0 or 1, else 32830 (an unreadable number as well as
// any other adapter), adapter untouched.
DWORD ModbusPlusAdapterOf(std::string_view text, int& adapter);

struct ModbusPlusDeviceSettings {
    std::int32_t registerWidth = 2;  // bytes, 2 or 4
    std::int32_t retryCount = 2;     // failed transfers in a row reported with their own code
    std::int32_t timeout = 1000;     // milliseconds
    std::int32_t maxTransfer = 1000; // bytes of one transfer's data, every reference

    friend bool operator==(const ModbusPlusDeviceSettings&, const ModbusPlusDeviceSettings&) = default;
};

// True only when all four fields were read; out is written only then.
bool ParseModbusPlusDeviceSettings(std::string_view text, ModbusPlusDeviceSettings& out);
// The settings a device takes from its text: all four defaults when any field cannot be read.
ModbusPlusDeviceSettings ModbusPlusSettingsFromText(std::string_view text);
std::string FormatModbusPlusDeviceSettings(const ModbusPlusDeviceSettings& settings);

// 0, or 32800 for settings no device can work with: a register width other than 2 or 4, or a Max Transfer
// below 1 (every item would be refused, and as an unsigned limit a negative one would let any item pass).
DWORD CheckModbusPlusDeviceSettings(const ModbusPlusDeviceSettings& settings) noexcept;

// The failures in a row reported with their own code before the device counts as offline. A negative
// Retry Count works as 0 (the first failure already reports offline), as a signed comparison takes it.
DWORD FailuresBeforeOffline(const ModbusPlusDeviceSettings& settings) noexcept;

// The library's time-out byte, in steps of 500 ms: Timeout / 500 held to 1..255, so that neither a time-out
// below 500 ms (0 would wait without limit) nor one above 127,999 ms (the low 8 bits would wrap) changes
// its meaning. A negative Timeout is an unsigned time-out written with %d and counts as that large value.
BYTE NetlibTimeoutByte(std::int32_t timeout) noexcept;

// The data bytes one reply can carry into the 256-byte reply area (125 registers, 2,000 bits) and one write
// request can hold (123 registers, 1,968 coils).
constexpr DWORD kMaxReadBytes = 250;
constexpr DWORD kMaxWriteBytes = 246;

// The item check's limit for a reference: Max Transfer held to what one reply carries, for references 0, 1,
// 3 and 4; 0 for any other.
DWORD MaxTransferFor(const ModbusPlusDeviceSettings& settings, DWORD reference) noexcept;

// The text of a settings value as older tools stored it, a byte array: its bytes as 8-bit text up to the
// first zero byte, never past the array.
std::string SettingsTextOfBytes(std::span<const BYTE> bytes);

// The settings text a settings value carries: a BSTR's text, an array's bytes (SettingsTextOfBytes). An empty
// or null value is an empty text when emptyIsText, else (as every other kind of value) throws
// StatusError(32800); so does an array whose data cannot be reached.
std::string SettingsTextOfValue(const VARIANT& value, bool emptyIsText);

}  // namespace qy::modbusplus
