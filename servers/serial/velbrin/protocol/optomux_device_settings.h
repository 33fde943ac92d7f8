#pragma once
// The settings of one Optomux unit as its device row holds them ("Retry Count=%d;Device Type=%d", or an
// 8-byte array written by older tools), the device check, and the check of an Optomux serial resource.
// Pure functions: thread-safe.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::optomux {

struct OptomuxDeviceSettings {
    std::int32_t retryCount = 0;  // more attempts after a checksum failure or a power-up-clear request; 0-10
    std::int32_t deviceType = 0;  // device_type::kDigital or kAnalog

    friend bool operator==(const OptomuxDeviceSettings&, const OptomuxDeviceSettings&) = default;
};

// The string form. Never fails: two numbers always format.
std::string FormatOptomuxDeviceSettings(const OptomuxDeviceSettings& settings);

// True when both numbers convert ("Retry Count=<n>;Device Type=<n>", each number as "%d" reads it; text
// after the second number is ignored). out is written only on success.
bool ParseOptomuxDeviceSettings(std::string_view text, OptomuxDeviceSettings& out);

// The settings of a byte-array value: exactly 8 bytes are the two values as little-endian 32-bit integers;
// any other length is single-byte settings text, bounded by the array's length (it need not end in a NUL:
// it ends at the first one or at the last byte). False when such text does not parse.
bool DecodeLegacyOptomuxSettings(std::span<const BYTE> bytes, OptomuxDeviceSettings& out);

// The device's type as the device row's protocol column spells it: "Digital", "Analog", else "Other".
std::string_view DeviceTypeText(std::int32_t deviceType) noexcept;

// 1 when the address is not a decimal 0-255 (the whole text, digits only), 2 when the type text is not
// exactly "Analog" or "Digital", 4 when the retry count is not 0-10, else 0. The retry count is checked in
// full, before the device narrows it to 16 bits, so 65537 is refused rather than taken as 1.
WORD CheckOptomuxDeviceSettings(std::string_view address, std::string_view typeText, std::int64_t retryCount);

// The unit's address as a number; only for an address that passed the check.
WORD DeviceAddress(std::string_view address) noexcept;

// A serial resource for an Optomux line: 1 port not "COM1" to "COM9", 2 baud rate not one of 300, 1200,
// 2400, 4800, 9600, 19200, 38400, 57600, 115200, 3 parity not none (0), 4 data bits not 8, 5 stop bits not
// one (0), 6 a time-out above 2147483647 ms: the settings string carries it as a signed number, where it
// would read as a negative time-out. Else 0.
WORD CheckOptomuxSerialSettings(std::string_view port, DWORD baudRate, int parity, int dataBits, int stopBits,
                                DWORD timeout);

}  // namespace qy::optomux
