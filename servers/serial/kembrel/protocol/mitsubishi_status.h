#pragma once
// The Mitsubishi unit's own status codes and their texts (the server's string table). Pure data: thread-safe.
#include <string_view>

#include "framework/base/status_codes.h"
#include "platform/win32/types.h"

namespace qy::mitsubishi {

// The unit's codes beside the framework's (framework/status_codes.h, reachable here by the same names).
namespace status {
using namespace qy::status;
constexpr DWORD kResourceInvalid = 32904;
constexpr DWORD kWaitInvalid = 32907;
constexpr DWORD kMemoryTypeInvalid = 32908;
constexpr DWORD kCountInvalid = 32909;
constexpr DWORD kAddressRangeInvalid = 32911;
constexpr DWORD kNativeTypeInvalid = 32912;
constexpr DWORD kClientTypeInvalid = 32913;
constexpr DWORD kRateInvalid = 32915;
constexpr DWORD kChecksumInvalid = 32916;
constexpr DWORD kNoCommResource = 32917;
constexpr DWORD kNoDevice = 32918;
constexpr DWORD kRefused = 32919;          // the controller answered NAK
constexpr DWORD kTransmissionError = 32920;
constexpr DWORD kNoise = 32921;            // ten characters without the answer's first one
}  // namespace status

// The text of a code of the unit; empty when the unit has none.
std::string_view MitsubishiStatusText(DWORD code) noexcept;

}  // namespace qy::mitsubishi
