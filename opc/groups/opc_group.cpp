/*
 * Runs a client group's state, its cloning, its removal and the bookkeeping of its items. Settings
 * live under the recursive group lock, and activation changes flow from SetState or DeleteGroup
 * into SetGroupActive, which drives the items' advises and the update scan. Advises end in two
 * steps: StopAdvises asks for the stop and waits for them together, then EndAdvise finishes each
 * item. Removal marks the group and deactivates it, waits until the hold count is zero, and then
 * tears down at once or leaves that to the destructor.
 */
#include "opc/groups/opc_group.h"

#include <new>

#include "opc/binding/device_server_binding.h"
#include "opc/groups/id_mgr.h"
#include "opc/server/opc_server.h"
#include "opc/module/text.h"
#include "platform/com/com_ptr.h"

namespace qy::opc {

COPCGroup::COPCGroup(COPCServer* server)
    : asyncIO_(server->AsyncIO()), updateScan_(server->UpdateScan()), serverHandle_(AllocateId()), server_(server) {}

COPCGroup::~COPCGroup() { Teardown(); }

HRESULT COPCGroup::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // COM compares IUnknown pointers to decide identity, so this request must give the same base
    // pointer every time; the class has several interface bases.
    if (riid == IID_IUnknown || riid == IID_IOPCGroupStateMgt) {
        *object = static_cast<IOPCGroupStateMgt*>(this);
    } else if (riid == IID_IOPCSyncIO) {
        *object = static_cast<IOPCSyncIO*>(this);
    } else if (riid == IID_IOPCAsyncIO) {
        *object = static_cast<IOPCAsyncIO*>(this);
    } else if (riid == IID_IOPCItemMgt) {
        *object = static_cast<IOPCItemMgt*>(this);
    } else if (riid == IID_IDataObject) {
        *object = static_cast<IDataObject*>(this);
    } else {
        return E_NOINTERFACE;
    }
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
    if (pRevisedUpdateRate == nullptr) return E_INVALIDARG;
    HRESULT result = S_OK;
    if (pRequestedUpdateRate) {
        // Every rate is kept as asked, 0 included.
        const DWORD oldRate = updateRate_;
        updateRate_ = *pRequestedUpdateRate;
        *pRevisedUpdateRate = updateRate_;
        if (oldRate != updateRate_ && active_) {
            // A copy, because items enter and leave activeItems_ through EnterActiveList and
            // LeaveActiveList, and a change there could upset a loop over the list itself.
            const std::vector<COPCItem*> active(activeItems_.begin(), activeItems_.end());
            StopAdvises(active);
            for (COPCItem* item : active) result = item->RestartAdvise();
            MoveInUpdateScan(oldRate);
        }
    }
    if (pTimeBias) timeBias_ = *pTimeBias;
    if (pPercentDeadband) percentDeadband_ = *pPercentDeadband;
    if (pLCID) lcid_ = *pLCID;
    if (phClientGroup) clientHandle_ = *phClientGroup;
    // Activation comes last, so it runs with the new rate and the other settings already stored.
    return pActive ? SetGroupActive(*pActive) : result;
}

HRESULT COPCGroup::SetName(LPCWSTR szName) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    try {
        return server_->RenameGroup(*this, name_, WideOrEmpty(szName));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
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
    ComPtr<IOPCItemMgt> clone;
    // The clone starts inactive whatever the state of this group. The handle is received so that a
    // later failure can remove the clone again.
    HRESULT hr =
        server_->AddGroup(szName, FALSE, updateRate_, clientHandle_, &timeBias, &percentDeadband, lcid_, &handle,
                          &revisedRate, IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(clone.Receive()));
    if (FAILED(hr)) return hr;
    // The requested interface is checked before the items are copied, so an unsupported riid fails
    // without that work.
    hr = clone->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
    if (SUCCEEDED(hr)) hr = CopyItemsTo(*clone.Get());
    if (FAILED(hr)) {
        if (*ppUnk) (*ppUnk)->Release();
        *ppUnk = nullptr;
        // The client's pointer is already released here, but the local ComPtr still keeps the
        // clone alive until this method returns.
        server_->RemoveGroup(handle, TRUE);
    }
    return hr;
}

// The clone gets every item with its access path, item ID, active flag, client handle and requested type.
HRESULT COPCGroup::CopyItemsTo(IOPCItemMgt& clone) {
    std::vector<OPCITEMATTRIBUTES> attributes(items_.size());
    std::vector<OPCITEMDEF> defs;
    HRESULT hr = S_OK;
    // Counts the entries whose strings have been received, so the clean-up at the end frees
    // exactly those, even after a break.
    std::size_t taken = 0;
    for (const auto& [handle, item] : items_) {
        if (FAILED(hr = item->GetItemAttributes(&attributes[taken]))) break;
        const OPCITEMATTRIBUTES& a = attributes[taken++];
        // The definition borrows the strings of the attributes entry, which therefore must stay
        // allocated until AddItems has returned.
        defs.push_back({a.szAccessPath, a.szItemID, a.bActive, a.hClient, 0, nullptr, a.vtRequestedDataType, 0});
    }
    // A group without items skips the call, and its clone succeeds with S_OK.
    if (SUCCEEDED(hr) && !defs.empty()) {
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        hr = clone.AddItems(static_cast<DWORD>(defs.size()), defs.data(), &results, &errors);
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        // Any failure code becomes E_FAIL, while a success code such as S_FALSE passes through and
        // keeps the clone.
        if (FAILED(hr)) hr = E_FAIL;
    }
    for (std::size_t i = 0; i < taken; ++i) {
        CoTaskMemFree(attributes[i].szAccessPath);
        CoTaskMemFree(attributes[i].szItemID);
    }
    return hr;
}

HRESULT COPCGroup::SetGroupActive(BOOL active) {
    std::lock_guard guard(lock_);
    // Reduces the BOOL to true or false first, so that 5 and TRUE count as the same state and no
    // change is made between them.
    const bool activate = active != FALSE;
    if (activate == (active_ != FALSE)) return S_OK;
    active_ = activate ? TRUE : FALSE;
    HRESULT result = S_OK;
    if (activate) {
        for (COPCItem* item : AllItems()) result = item->StartAdvise();
        EnterUpdateScan();
    } else {
        // Leaves the scan before the advises are stopped, the reverse of the order used on
        // activation.
        LeaveUpdateScan();
        // All the stops are requested before the first EndAdvise, so the items' waits overlap
        // instead of adding up.
        StopAdvises(std::vector<COPCItem*>(activeItems_.begin(), activeItems_.end()));
        for (COPCItem* item : AllItems()) result = item->EndAdvise();
    }
    return result;
}

HRESULT COPCGroup::DeleteGroup(BOOL force) {
    {
        // This block ends before the wait below. Workers need the group lock for their work, so
        // waiting for them with it held could deadlock.
        std::lock_guard guard(lock_);
        removed_ = true;
        // Must run while server_ is still set and before the wait, so that the group is already
        // inactive when the last worker lets go.
        SetGroupActive(FALSE);
        server_ = nullptr;
    }
    // Every worker that holds the group also holds a reference on it and lets go of the hold first, so
    // the group outlives the last Unhold whether this waits or not.
    if (!ManagerThread::IsCurrent()) idle_.Wait(INFINITE);
    // Without force the internals stay until the destructor calls Teardown.
    if (force) Teardown();
    return S_OK;
}

void COPCGroup::Teardown() {
    GroupConnections::Taken connections;  // released after the group lock: a sink's Release is client code
    // Declared after connections and so destroyed before it, which is what puts the sinks'
    // releases outside the lock.
    std::lock_guard guard(lock_);
    // A forced DeleteGroup and the destructor both come here; the flag keeps the second call from
    // releasing the server handle twice.
    if (tornDown_) return;
    tornDown_ = true;
    connections = connections_->TakeAll();
    // The completion targets of an item go with its advise: once EndAdvise has cleared the task, no
    // delivery can reach the item any more.
    const std::vector<COPCItem*> items = AllItems();
    StopAdvises(items);
    for (COPCItem* item : items) {
        if (SUCCEEDED(item->EndAdvise())) item->Delete();
    }
    // The active list holds plain pointers to items that items_ owns, so it is emptied first.
    activeItems_.clear();
    items_.clear();
    ReleaseId(serverHandle_);
}

// idle_ is set exactly while holds_ is 0. For a count going 0, 1, 2, 1, 0, only the first Hold
// resets it and only the last Unhold sets it.
void COPCGroup::Hold() {
    std::lock_guard guard(holdLock_);
    if (holds_++ == 0) idle_.Reset();
}

void COPCGroup::Unhold() {
    std::lock_guard guard(holdLock_);
    // The event changes under the same lock as the count; otherwise a Hold slipping in between
    // could be followed by a stale Set, and DeleteGroup would not wait for it.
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

COPCItem* COPCGroup::FindItem(OPCHANDLE serverHandle) const {
    std::lock_guard guard(lock_);
    const auto it = items_.find(serverHandle);
    return it == items_.end() ? nullptr : it->second.get();
}

// Returns handles rather than pointers, so the result can outlive the lock; each handle must be
// looked up again before use.
std::vector<OPCHANDLE> COPCGroup::ActiveItemHandles() const {
    std::lock_guard guard(lock_);
    std::vector<OPCHANDLE> handles;
    for (const COPCItem* item : activeItems_) handles.push_back(item->ServerHandle());
    return handles;
}

void COPCGroup::EnterActiveList(COPCItem& item) {
    std::lock_guard guard(lock_);
    activeItems_.push_front(&item);
    // Remembering the position lets LeaveActiveList erase the item without a search; list
    // iterators stay valid while other items come and go.
    item.activePosition_ = activeItems_.begin();
}

void COPCGroup::LeaveActiveList(COPCItem& item) {
    std::lock_guard guard(lock_);
    // The item must be on the list: after leaving, its position is an empty iterator, which must
    // not be erased.
    activeItems_.erase(item.activePosition_);
    item.activePosition_ = {};
}

// Takes no lock itself, so the caller must hold the group lock for as long as it uses the
// pointers. The order is that of the server handles.
std::vector<COPCItem*> COPCGroup::AllItems() const {
    std::vector<COPCItem*> all;
    for (const auto& entry : items_) all.push_back(entry.second.get());
    return all;
}

void COPCGroup::StopAdvises(const std::vector<COPCItem*>& items) {
    constexpr DWORD kStopWaitMs = 30000;
    std::vector<DWORD> tasks;
    for (COPCItem* item : items) {
        // A task of 0 means there is nothing to wait for, so that item is left out.
        if (const DWORD task = item->StopAdvise()) tasks.push_back(task);
    }
    // With no task collected the device server is not called at all.
    if (tasks.empty()) return;
    // A wait that ends by its limit is no failure: each item's own Wait follows without one.
    DWORD count = static_cast<DWORD>(tasks.size());
    DeviceServer().WaitForGroup(tasks.data(), &count, kStopWaitMs, TRUE);
}

}  // namespace qy::opc
