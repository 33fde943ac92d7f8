#pragma once
// The settings of one DirectNET device row: "Retry Count=%i;Max Transfer=%d;Model=%s", for example
// "Retry Count=3;Max Transfer=100;Model=DL440". Pure functions: thread-safe.
#include <cstdint>
#include <string>
#include <string_view>

namespace qy::dnet {

struct DeviceSettings {
    std::uint16_t retryCount = 3;
    long maxTransfer = 100;  // bytes one grouped transaction may span; below 2 no grouping
    std::string model;       // kept, never used: the family comes from the protocol column
};

inline constexpr std::size_t kMaxModelLength = 10;

// True with every field read (retry count in any C notation: decimal, 0x-hex or 0-octal; Max Transfer
// decimal; the model one word, of which the first kMaxModelLength characters are kept). Otherwise false
// and out holds the defaults (3, 100, no model), never a field of a partial read. A negative retry count
// is no count: the text is not read.
bool ParseDirectNETDeviceSettings(std::string_view text, DeviceSettings& out);
std::string FormatDirectNETDeviceSettings(const DeviceSettings& settings);

// The slave address of a device's address text, read as decimal (atol: leading blanks and a sign, text
// after the digits ignored).
long SlaveOf(std::string_view address);

// Addresses a request can carry: the enquiry's second byte is the address plus 0x20 and must stay one
// byte, so 0 to 0xDF.
inline constexpr long kMaxSlave = 0xFF - 0x20;
inline bool IsSlaveInRange(long slave) noexcept { return slave >= 0 && slave <= kMaxSlave; }

}  // namespace qy::dnet
