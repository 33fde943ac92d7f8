#pragma once
// The configuration API's record operations: the Register* and Edit* entry points, which run the library's
// dialog (record_dialog.h) and hand the names and item attributes back, and the deletes. Each answers 1
// when the library is not connected, before anything else.
#include "config/framework/config_lib_app.h"
#include "platform/com/oleauto.h"

namespace qy::cfg {

// The dialog's result (0 OK, 3 record unreadable, 5 cancelled); 2 when the library has no dialog; 32800
// when the dialog throws, or when a name given is longer than a name buffer, or the name to hand back
// does not fit one (the buffer is then left as it was).
DWORD RegisterCommResource(CConfigLibApp& app, char* name);
DWORD EditCommResource(CConfigLibApp& app, char* name);
DWORD RegisterDevice(CConfigLibApp& app, char* name);
DWORD EditDevice(CConfigLibApp& app, char* name);
// After OK: the item's name into item, its device into device (each when not NULL), and, when attributes
// is not NULL, the item's address text, VARTYPE name, count, on-data-change flag and rate as a
// VT_ARRAY | VT_VARIANT of 1 x 5 elements (index (0, i)); the VARIANT is cleared first and stays empty when
// the array cannot be made. The rate is the number, or the text typed when the dialog gives one.
DWORD RegisterItem(CConfigLibApp& app, char* device, char* item, VARIANT* attributes);
DWORD EditItem(CConfigLibApp& app, char* device, char* item, VARIANT* attributes);

// 0, or 32800 when the delete fails (for instance because the row does not exist) or the library's upkeep
// after it (RecordUpkeep) does.
DWORD UnRegisterCommResource(CConfigLibApp& app, const char* name);
DWORD UnRegisterDevice(CConfigLibApp& app, const char* device);
DWORD UnRegisterItem(CConfigLibApp& app, const char* device, const char* item);

// The item attributes as the array above, a set on-data-change flag as attributeTrue; an EMPTY VARIANT when
// it cannot be made.
ComVariant MakeItemAttributes(const ItemAttributes& item, VARIANT_BOOL attributeTrue = VARIANT_TRUE);

}  // namespace qy::cfg
