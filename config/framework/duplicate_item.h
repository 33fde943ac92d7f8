#pragma once
// DuplicateItem: count copies of an item under the names item1, item2, ... (the item's name followed by a
// decimal suffix counting from 1); a suffix whose name is taken (SCODE 0x8004025D on create) is skipped
// without counting a copy. Each copy is created and written in a transaction of its own, so a copy exists
// whole or not at all, and carries every property of the source: VARTYPE name and number, address, item
// flag, on data change, access and options always; rate, extra value 1 and 2 when VT_R8; count and bit
// count when VT_I4; extra text when a BSTR (a value of another kind is not copied).
// 1 not connected; 5 for a count of 0 or less; 32800 when the source cannot be read or a copy fails for
// another reason (the copies made so far stay), or when a copy's name would not fit a name buffer; 0.
#include "config/framework/config_lib_app.h"

namespace qy::cfg {

DWORD DuplicateItem(CConfigLibApp& app, const char* device, const char* item, long count);

}  // namespace qy::cfg
