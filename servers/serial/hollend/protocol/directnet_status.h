#pragma once
// The DirectNET unit's own status codes and their texts. Pure data: thread-safe.
#include <string_view>

#include "platform/win32/types.h"

namespace qy::dnet {

namespace status {
constexpr DWORD kAsciiNotSupported = 32896;  // a text without an operation that returns it
constexpr DWORD kBitNotWritable = 32897;
constexpr DWORD kCountInvalid = 32898;
constexpr DWORD kAddressInvalid = 32899;
constexpr DWORD kDeviceInvalid = 32900;
constexpr DWORD kNoAddress = 32901;
constexpr DWORD kFamilyInvalid = 32902;
constexpr DWORD kAreaInvalid = 32903;
constexpr DWORD kTypeInvalid = 32904;
constexpr DWORD kRateInvalid = 32905;  // a text without an operation that returns it
}  // namespace status

// The text of a code of the unit; empty when the unit has none.
std::string_view DirectNetStatusText(DWORD code) noexcept;

}  // namespace qy::dnet
