/*
 * Keeps a group's settings under its recursive lock and passes naming and cloning on to the
 * server, which it knows by a plain pointer. DeleteGroup sets the removed flag and clears that
 * pointer under one lock, waits for the hold count to reach zero, and tears down at once only if
 * forced. Methods that use the server test the flag under the same lock first, so they never meet
 * the cleared pointer.
 */
#include "opc/opc_group.h"

#include "opc/id_mgr.h"
#include "opc/opc_server.h"
#include "opc/text.h"
#include "platform/com/com_ptr.h"

namespace qy::opc {

COPCGroup::COPCGroup(COPCServer* server) : serverHandle_(AllocateId()), server_(server) {}

COPCGroup::~COPCGroup() { Teardown(); }

HRESULT COPCGroup::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IOPCGroupStateMgt) return E_NOINTERFACE;
    *object = static_cast<IOPCGroupStateMgt*>(this);
    AddRef();
    return S_OK;
}

HRESULT COPCGroup::GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                            FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup,
                            OPCHANDLE* phServerGroup) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (!pUpdateRate || !pActive || !ppName || !pTimeBias || !pPercentDeadband || !pLCID || !phClientGroup ||
        !phServerGroup) {
        return E_INVALIDARG;
    }
    *pUpdateRate = updateRate_;
    *pActive = active_;
    *ppName = CoTaskMemString(name_);
    *pTimeBias = timeBias_;
    *pPercentDeadband = percentDeadband_;
    *pLCID = lcid_;
    *phClientGroup = clientHandle_;
    *phServerGroup = serverHandle_;
    return *ppName ? S_OK : E_OUTOFMEMORY;
}

HRESULT COPCGroup::SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive,
                            LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    // Tested before any field changes, so a refused call leaves the group as it was.
    if (pRevisedUpdateRate == nullptr) return E_INVALIDARG;
    if (pRequestedUpdateRate) {
        // Every rate is kept as asked, 0 included.
        updateRate_ = *pRequestedUpdateRate;
        *pRevisedUpdateRate = updateRate_;
    }
    if (pTimeBias) timeBias_ = *pTimeBias;
    if (pPercentDeadband) percentDeadband_ = *pPercentDeadband;
    if (pLCID) lcid_ = *pLCID;
    if (phClientGroup) clientHandle_ = *phClientGroup;
    // SetGroupActive takes the group lock again, which works only because the lock is recursive.
    return pActive ? SetGroupActive(*pActive) : S_OK;
}

HRESULT COPCGroup::SetName(LPCWSTR szName) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    return server_->RenameGroup(*this, name_, WideOrEmpty(szName));
}

HRESULT COPCGroup::CloneGroup(LPCWSTR szName, REFIID riid, IUnknown** ppUnk) {
    if (ppUnk == nullptr) return E_INVALIDARG;
    *ppUnk = nullptr;
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    LONG timeBias = timeBias_;
    FLOAT percentDeadband = percentDeadband_;
    OPCHANDLE handle = 0;
    DWORD revisedRate = 0;
    ComPtr<IUnknown> clone;
    // The copy starts inactive whatever this group's state, and keeps its rate, client handle,
    // bias, deadband and locale.
    HRESULT hr = server_->AddGroup(szName, FALSE, updateRate_, clientHandle_, &timeBias, &percentDeadband, lcid_,
                                   &handle, &revisedRate, IID_IOPCGroupStateMgt, clone.Receive());
    if (FAILED(hr)) return hr;
    hr = clone->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
    if (FAILED(hr)) {
        *ppUnk = nullptr;
        // The new group is already registered when riid proves unsupported, so it is removed again
        // by its handle.
        server_->RemoveGroup(handle, TRUE);
    }
    return hr;
}

HRESULT COPCGroup::SetGroupActive(BOOL active) {
    std::lock_guard guard(lock_);
    // Any nonzero value is stored as TRUE, so 5 reads back as 1.
    active_ = active ? TRUE : FALSE;
    return S_OK;
}

HRESULT COPCGroup::DeleteGroup(BOOL force) {
    {
        std::lock_guard guard(lock_);
        removed_ = true;
        SetGroupActive(FALSE);
        server_ = nullptr;
    }
    // Waited for outside the group lock: a worker may need that lock, as in IsActive, before it
    // reaches Unhold.
    idle_.Wait(INFINITE);
    if (force) Teardown();
    return S_OK;
}

void COPCGroup::Teardown() {
    std::lock_guard guard(lock_);
    // Both DeleteGroup and the destructor come here; the flag lets the id be released only once.
    if (tornDown_) return;
    tornDown_ = true;
    ReleaseId(serverHandle_);
}

void COPCGroup::Hold() {
    std::lock_guard guard(holdLock_);
    // Only the first hold resets the event and only the last Unhold sets it, so with two holds the
    // first Unhold (2 to 1) wakes nobody.
    if (holds_++ == 0) idle_.Reset();
}

void COPCGroup::Unhold() {
    std::lock_guard guard(holdLock_);
    if (--holds_ == 0) idle_.Set();
}

bool COPCGroup::IsRemoved() const {
    std::lock_guard guard(lock_);
    return removed_;
}

bool COPCGroup::IsActive() const {
    std::lock_guard guard(lock_);
    return active_ != FALSE;
}

DWORD COPCGroup::UpdateRate() const {
    std::lock_guard guard(lock_);
    return updateRate_;
}

}  // namespace qy::opc
