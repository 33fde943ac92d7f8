#pragma once
// VARTYPE names and element sizes. Item data types are stored in the configuration as VARTYPE names
// ("VT_UI2") and travel inside the system as VARTYPE numbers (the standard Automation VARENUM values).
// The map holds the names VT_EMPTY to VT_CLSID except VT_DECIMAL (14), 15 and VT_RECORD; names match exactly
// (upper case). Built once, never changed: thread-safe.
#include <string_view>

#include "framework/base/name_hash_map.h"
#include "platform/win32/types.h"

namespace qy {

class CVARTYPEMap {
public:
    CVARTYPEMap();  // filled with every name of the table

    // The VARTYPE of a name; VT_ERROR (10) for a name that is not in the map.
    VARTYPE Lookup(std::string_view name) const;
    // The first name in the map's order whose value is vt; "" when no name has it.
    std::string_view NameOf(VARTYPE vt) const;

private:
    NameHashMap<VARTYPE> map_;
};

// The library's map.
const CVARTYPEMap& TheVARTYPEMap();

// Bytes per element: 1 for I1, UI1; 2 for I2, BOOL, UI2; 4 for I4, R4, UI4, INT, UINT; 8 for R8, I8, UI8;
// 0 for every other type (strings, dates, currency, variants, modifiers): no fixed element.
DWORD ElementSize(VARTYPE vt) noexcept;

}  // namespace qy
