#pragma once
// The Optomux unit's own status codes and their texts (the unit range of the framework's status numbers).
// 32896 + e is a unit's negative acknowledgement with error code e; the unit names 0 to 7, and a higher
// code keeps its number (up to 33151) with a text that says so. Pure data: thread-safe.
#include <string_view>

#include "platform/win32/types.h"

namespace qy::optomux {

namespace status {
constexpr DWORD kNakBase = 32896;            // "N" reply: 32896 + the unit's error code
constexpr DWORD kNakLast = kNakBase + 0xFF;
constexpr DWORD kPowerUpClearExpected = 32896;
constexpr DWORD kUnitChecksumFailed = 32898;
constexpr DWORD kWatchdogTimeout = 32902;
constexpr DWORD kChecksumMismatch = 32904;   // our check of the reply's checksum
constexpr DWORD kUnknownReply = 32996;       // the first reply character is neither "A" nor "N"
constexpr DWORD kBadTerminator = 32997;
constexpr DWORD kReadOnly = 32998;
constexpr DWORD kOnlyZero = 32999;
constexpr DWORD kOnlyZeroOrOne = 33000;
constexpr DWORD kOnlyZeroOneTwo = 33001;
constexpr DWORD kNoModule = 33002;
constexpr DWORD kUnderRange = 33003;
constexpr DWORD kOverRange = 33004;
constexpr DWORD kDeviceInvalid = 33005;      // the device row fails the device check
constexpr DWORD kNoAddress = 33006;
constexpr DWORD kNotOptomuxDevice = 33007;
constexpr DWORD kDeviceTypeInvalid = 33008;  // settings whose type disagrees with the row's protocol text
constexpr DWORD kItemTypeInvalid = 33009;
constexpr DWORD kAddressInvalid = 33010;
constexpr DWORD kRateInvalid = 33011;        // no check raises it; its text is served
constexpr DWORD kDataTypeInvalid = 33012;
constexpr DWORD kCountInvalid = 33013;
}  // namespace status

// The text of a code above or of any "N" reply; empty for a code the unit never returns.
std::string_view OptomuxStatusText(DWORD code) noexcept;

}  // namespace qy::optomux
