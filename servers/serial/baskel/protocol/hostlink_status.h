#pragma once
// The Host Link unit's own status codes, their texts, and how a controller's end code becomes a status.
// Pure data: thread-safe.
#include <cstdint>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::hostlink {

namespace status {
constexpr DWORD kWrongByteCount = 32896;      // a reply of the wrong length or form
constexpr DWORD kNotRecognized = 32897;       // an "IC" reply
constexpr DWORD kTypeNotSupported = 32898;
constexpr DWORD kFcsError = 32899;
constexpr DWORD kNameRequired = 32909;
constexpr DWORD kOutOfRange = 32910;          // a PV value above 9999
constexpr DWORD kDeviceDefinitionInvalid = 32911;
constexpr DWORD kEndCodeUnknown = 32996;      // an end code without a text of its own (see EndCodeStatus)
constexpr DWORD kDeviceInvalid = 33096;
constexpr DWORD kNoAddress = 33097;
constexpr DWORD kAddressInvalid = 33098;
constexpr DWORD kBitInvalid = 33099;
constexpr DWORD kAreaInvalid = 33100;
constexpr DWORD kCountInvalid = 33101;
constexpr DWORD kRateInvalid = 33102;
}  // namespace status

// The status of a controller's non-zero end code, always in the unit's own range so that no end code can
// land on a framework code (0x8000 would read as a stopped task, and that as success, to an OPC client):
// 0x01-0x20 give 32996 + code and 0xA0-0xB0 give 32896 + code (the ranges the text table covers); every
// other code, "00" where a refusal was expected among them, gives kEndCodeUnknown.
DWORD EndCodeStatus(unsigned endCode) noexcept;

// The text of a code of the unit; empty when the unit has none.
std::string_view HostLinkStatusText(DWORD code) noexcept;

}  // namespace qy::hostlink
