#pragma once
// The data-type names of the item dialogs: VARTYPE numbers, the VARTYPE names stored in item rows
// ("VT_UI2", the device servers' map) and the display names the dialogs show ("2-byte UInt"). A dialog
// shows a stored row as LookupDataTypeName(LookupVTType(name)) and stores a choice as
// LookupVTName(LookupDataTypeByName(display)). The maps are built once and never change: thread-safe.
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::cfg {

// The VARTYPE of a VARTYPE name; VT_ERROR (10) for a name not in the map.
VARTYPE LookupVTType(std::string_view vtName);
// The first VARTYPE name, in the map's order, of that number; empty when none has it.
std::string LookupVTName(VARTYPE vt);
// The VARTYPE of a display name; VT_ERROR (10) for a name not in the map.
VARTYPE LookupDataTypeByName(std::string_view displayName);
// The first display name, in the display map's order, of that number; empty when none has it.
std::string LookupDataTypeName(VARTYPE vt);
// Bytes per element of the type (0 when it has no fixed size), as the device servers count them.
DWORD LookupElementSize(VARTYPE vt);

}  // namespace qy::cfg
