// CQYSWModules: the deferred registry writes, each a journal row and a temporary row of the running
// installation's Registry or RemoveRegistry table.
#include <charconv>
#include <cstdio>

#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/pending_journal.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/sw_modules.h"

using namespace zanfell;

namespace {

int RootCode(HKEY root) {
    if (root == HKEY_CURRENT_USER) return 1;
    if (root == HKEY_CLASSES_ROOT) return 0;
    return 2;
}

}  // namespace

UINT CQYSWModules::DeferredRegSetString(HKEY root, const std::string& key, const std::string& valueName,
                                       const std::string& value) {
    const std::string rowId = TakeRowId(tempRegSerial, kDeferredRowPrefix);
    if (const int rc = JournalAdd(rowId, key, valueName, value); rc != kRegOk)
        LogFailure("DeferredRegSetString - journal row", kPendingAddKey + rowId, valueName, rc);
    if (recordedActionState == INSTALLSTATE_LOCAL && !recordedComponent.empty()) {
        const UINT rc = InsertTemporaryRow(database, "SELECT * FROM Registry",
                                           {Text(rowId), Number(RootCode(root)), Text(key), Text(valueName), Text(value),
                                            Text(recordedComponent)});
        if (rc != ERROR_SUCCESS) LogFailure("DeferredRegSetString - temporary Registry row " + rowId, key, valueName, rc);
        return rc;
    }
    // While the module's components are removed a Registry row would go with them, yet the callers (the
    // hand-over to parent features, a product staying as Provider) need the value to stay; and a row naming
    // no component is never carried out. Either way the value is written at once, what it replaces saved for
    // a rollback, the journal row recording it as for any other deferred write.
    if (value.size() > 1 && value[0] == '#' && value[1] != '#') {
        DWORD number = 0;
        std::from_chars(value.data() + 1, value.data() + value.size(), number);
        return static_cast<UINT>(WriteAtOnce("DeferredRegSetString", key, DwordValue(valueName, number)));
    }
    return static_cast<UINT>(WriteAtOnce("DeferredRegSetString", key, StringValue(valueName, value)));
}

UINT CQYSWModules::DeferredRegSetDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD number) {
    char text[16];
    std::snprintf(text, sizeof text, "#%lu", static_cast<unsigned long>(number));
    return DeferredRegSetString(root, key, valueName, text);
}

UINT CQYSWModules::DeferredRegDel(HKEY root, const std::string& key, const std::string& valueName) {
    Log({{2, "DeferredRegDel"}, {3, std::to_string(RootCode(root))}, {4, key}, {5, valueName}});
    const std::string rowId = TakeRowId(tempRegSerial, kDeferredRowPrefix);
    if (const int rc = JournalDelete(rowId, key, valueName); rc != kRegOk)
        LogFailure("DeferredRegDel - journal row", kPendingDeleteKey + rowId, valueName, rc);
    // A row naming no component is never carried out: the delete is made at once instead.
    if (recordedComponent.empty()) return static_cast<UINT>(DeleteAtOnce("DeferredRegDel", key, valueName));
    const bool installing = recordedActionState == INSTALLSTATE_LOCAL;
    // A Registry row of a component that goes away is removed with it (the name "-": the whole key).
    const UINT rc = installing ? InsertTemporaryRow(database, "SELECT * FROM RemoveRegistry",
                                                    {Text(rowId), Number(RootCode(root)), Text(key), Text(valueName),
                                                     Text(recordedComponent)})
                               : InsertTemporaryRow(database, "SELECT * FROM Registry",
                                                    {Text(rowId), Number(RootCode(root)), Text(key), Text(valueName),
                                                     Text(""), Text(recordedComponent)});
    if (rc != ERROR_SUCCESS)
        LogFailure(std::string("DeferredRegDel - temporary ") + (installing ? "RemoveRegistry" : "Registry") + " row " + rowId,
                   key, valueName, rc);
    return rc;
}
