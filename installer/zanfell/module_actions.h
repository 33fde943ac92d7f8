#pragma once
// The routines behind the module custom actions (custom_actions.h). Called on the custom action's thread.
#include <string>

#include "platform/msi/msi_api.h"
#include "platform/win32/registry.h"

namespace zanfell {

// Whether the feature, one of its descendants or one of its components stays installed after this
// installation; sets stays when so. A feature that stays only by its own state while none of its
// components stays is requested absent.
void CheckFeatureTree(MSIHANDLE install, MSIHANDLE database, const std::string& feature, bool& stays);
// A journal row (pending_journal.h) deleting the value (or, for "-", the key) under root; logged. The
// status of its last registry write.
int RecordPendingDelete(MSIHANDLE install, HKEY root, const std::string& key, const std::string& valueName);
// A temporary Text control on the uninstall warning dialog naming the product; the insert's status. The
// controls stack down the dialog: library-wide, the first at 100, each next 15 lower.
UINT AddWarningTextControl(MSIHANDLE install, MSIHANDLE database, const std::string& productCode,
                           const std::string& productName);

}  // namespace zanfell
