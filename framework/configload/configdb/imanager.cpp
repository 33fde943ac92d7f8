/*
 * Runs the configuration database by late-bound calls: open the file, bracket writes with
 * BeginTrans and CommitTrans or Rollback, and query through OpenRecordset.
 */
#include "framework/configload/configdb/imanager.h"

#include "platform/moxl/moxl_contract.h"

using namespace qy::moxl::manager_dispid;

void IManager::BeginTrans() const { InvokeMethod(kBeginTrans); }

void IManager::CommitTrans() const { InvokeMethod(kCommitTrans); }

void IManager::Rollback() const { InvokeMethod(kRollback); }

qy::ComPtr<IDispatch> IManager::OpenRecordset(const std::string& sql, SHORT type) const {
    return InvokeMethod<qy::ComPtr<IDispatch>>(kOpenRecordset, sql, type);
}

BOOL IManager::CloseDatabase() const { return InvokeMethod<bool>(kCloseDatabase) ? TRUE : FALSE; }

void IManager::OpenDatabase(const std::string& path, BOOL* ok) const {
    // The flag travels by reference: the call's copy of the argument points at this local.
    VARIANT_BOOL flag = VARIANT_FALSE;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_BOOL;
    byRef.pboolVal = &flag;
    InvokeMethod(kOpenDatabase, path, byRef);
    // Reached only when the call returned: if it throws, the caller's variable keeps its old
    // value.
    if (ok != nullptr) *ok = flag != VARIANT_FALSE ? TRUE : FALSE;
}
