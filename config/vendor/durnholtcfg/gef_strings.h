#pragma once
// The numbers of the GE library's own texts (its string table: gef_library.cpp) and the name lengths its
// dialogs take.
#include "platform/win32/types.h"
#include "servers/ge-ethernet/toolkit/settings_file.h"

namespace qy::durnholtcfg {

// A port or device name: what the toolkit's name fields hold.
inline constexpr int kMaxSectionName = static_cast<int>(hct::kNameField) - 1;

namespace message {
inline constexpr UINT kPortNameTaken = 1005;    // "%s": the name
inline constexpr UINT kDeviceNameTaken = 1006;  // "%s": the name
inline constexpr UINT kVmeNotSupported = 1007;
inline constexpr UINT kAddressMissing = 1008;
inline constexpr UINT kNoPort = 1009;
inline constexpr UINT kCpuTypeNeedsUInt = 32896;
inline constexpr UINT kCpuTypeNeedsOne = 32897;
inline constexpr UINT kStateNeedsUInt = 32898;
inline constexpr UINT kStateNeedsOne = 32899;
inline constexpr UINT kNotSupported = 32902;
}  // namespace message

}  // namespace qy::durnholtcfg
