#pragma once
// The settings of one Host Link controller: the model (the device row's protocol text), the unit number
// (the device's address text) and Max Transfer (the settings text "Max Transfer=%d", or a 4-byte array),
// with the device check the server and its configuration share. Pure functions: thread-safe.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::hostlink {

inline constexpr std::string_view kNoInitialization = "No initialization";
// Max Transfer when the settings text does not parse.
inline constexpr int kFallbackMaxTransfer = 100;

// True when the text is one of the seven model names, compared exactly.
bool IsKnownModel(std::string_view model) noexcept;

// "Max Transfer=<n>" as sscanf's "Max Transfer=%d" reads it: the blank matches any run of white space,
// none included; text after the number is ignored. Nothing when no number converts.
std::optional<int> ParseOmronDeviceSettings(std::string_view text);
std::string FormatOmronDeviceSettings(int maxTransfer);
// A byte-array value: exactly 4 bytes are Max Transfer as a little-endian 32-bit integer; any other length
// is settings text (bounded by the array, ending at its first NUL), kFallbackMaxTransfer when it does not
// parse.
int MaxTransferFromBytes(std::span<const BYTE> bytes);

// 1 unit outside 0..31, 2 model not one of the seven, 3 Max Transfer outside 0..9999, else 0.
WORD CheckOmronDeviceSettings(long unit, std::string_view model, long maxTransfer);

// The unit number of an address text as atoi reads it (the check above decides whether it is usable).
long UnitOf(std::string_view address);

}  // namespace qy::hostlink
