#pragma once
// Sarnetcfg's message numbers (its string table, sarnet_library.cpp) and the texts its dialogs build from
// them.
#include <string>

#include "config/framework/dialog/record_dialog.h"
#include "platform/win32/types.h"

namespace qy::sarnetcfg {

namespace message {
inline constexpr UINT kLocalBoardTaken = 402;   // "%s" the other resource, "%d" the board
inline constexpr UINT kLocalDeviceTaken = 403;  // "%s" the resource, "%s" the other device
inline constexpr UINT kResourceRequired = 503;
inline constexpr UINT kNameRequired = 505;
inline constexpr UINT kResourceDefaults = 600;
inline constexpr UINT kDeviceDefaults = 601;
inline constexpr UINT kResourceUnreadable = 602;  // "%s" the resource
inline constexpr UINT kEquipmentRange = 603;
inline constexpr UINT kRateRange = 604;
inline constexpr UINT kFilesMissing = 32904;
}  // namespace message

// The library's text of a number; empty when it has none.
std::string LoadText(const cfg::DialogLibrary& library, UINT id);
// The status a protocol code shows: its name, or "Protocol <code>" for a code that has none.
std::string ProtocolText(int protocol);

}  // namespace qy::sarnetcfg
