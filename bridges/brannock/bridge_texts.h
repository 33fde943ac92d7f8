#pragma once
// The Graphlon bridge's texts: its own messages (6 to 13; 1 to 5 are the registry names it reads) and its
// wording of the device servers' statuses (32801 to 32839, no 32813), shown to the program through its
// error string.
// The wording is the bridge's own, kept as programs have always matched it, and differs in places from the
// device servers' texts.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/graphlonrt/graphlon_runtime.h"

namespace qy::bridges {

constexpr std::int32_t kNullArguments = 6;
constexpr std::int32_t kServerNotRegistered = 7;
constexpr std::int32_t kNothingToUnload = 8;
constexpr std::int32_t kMissingEntryPoint = 9;
constexpr std::int32_t kLoadFailed = 10;
constexpr std::int32_t kBadLaunchPath = 11;
constexpr std::int32_t kNoActiveDatabase = 12;
constexpr std::int32_t kNoResults = 13;

// The message of a code, or nothing for a code the bridge has no message for.
std::optional<std::string_view> BridgeText(std::int32_t code);

// The code's message into the program's error string: 0; 32800 with the string as it was when the code has
// no message, the string is null or the host refuses the resize.
std::int32_t SetHostErrorText(std::int32_t code, GnHandle error);

}  // namespace qy::bridges
