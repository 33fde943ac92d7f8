// IOPCItemMgt of the group: adding, validating and removing items, their active state, client handles
// and requested types, and the item-attributes enumerator.
#include <mutex>

#include "opc/groups/item_attributes_enum.h"
#include "opc/groups/opc_group.h"
#include "opc/module/task_mem_array.h"

namespace qy::opc {

// Both arrays are built in locals and handed over only at the end, so a failure after the two out
// pointers are cleared leaves them null.
HRESULT COPCGroup::AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults, HRESULT** ppErrors) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (ppAddResults == nullptr || ppErrors == nullptr) return E_INVALIDARG;
    *ppAddResults = nullptr;
    *ppErrors = nullptr;
    if (dwCount != 0 && pItemArray == nullptr) return E_INVALIDARG;
    TaskMemArray<OPCITEMRESULT> results(dwCount);
    TaskMemArray<HRESULT> errors(dwCount);
    if (!results || !errors) return E_OUTOFMEMORY;
    const HRESULT hr = AddItemsLocked({pItemArray, dwCount}, &results[0], &errors[0]);
    if (FAILED(hr)) return hr;
    *ppAddResults = results.Release();
    *ppErrors = errors.Release();
    return hr;
}

// Takes each definition on its own. If the second of three is refused, errors[1] holds its
// failure, results[1] is zeroed, and the other two go into items_ and, in an active group, get
// StartAdvise. The caller must hold lock_.
HRESULT COPCGroup::AddItemsLocked(std::span<const OPCITEMDEF> defs, OPCITEMRESULT* results, HRESULT* errors) {
    std::vector<OPCHANDLE> added;
    // Plain pointers are enough, because items_ shares ownership of each item and nothing is
    // removed before the advise loop is done.
    std::vector<COPCItem*> bound;
    try {
        for (std::size_t i = 0; i < defs.size(); ++i) {
            auto item = std::make_shared<COPCItem>(*this);
            errors[i] = item->InitItem(defs[i], &results[i]);
            if (FAILED(errors[i])) {
                results[i] = {};
                item->Delete();
                continue;
            }
            items_.emplace(item->ServerHandle(), item);
            added.push_back(item->ServerHandle());
            bound.push_back(item.get());
        }
        // In the order added; a refused advise shows in StartAdvise only, as for SetActiveState.
        if (active_) {
            for (COPCItem* item : bound) item->StartAdvise();
        }
    } catch (const std::bad_alloc&) {
        for (OPCHANDLE handle : added) RemoveItem(handle);
        return E_OUTOFMEMORY;
    }
    return Verdict({errors, defs.size()});
}

// Checks definitions without adding anything to items_; the BOOL argument has no effect. Unlike
// AddItems, it hands over both arrays whatever Verdict returns.
HRESULT COPCGroup::ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL, OPCITEMRESULT** ppValidationResults,
                                 HRESULT** ppErrors) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (ppValidationResults == nullptr || ppErrors == nullptr) return E_INVALIDARG;
    *ppValidationResults = nullptr;
    *ppErrors = nullptr;
    if (dwCount != 0 && pItemArray == nullptr) return E_INVALIDARG;
    TaskMemArray<OPCITEMRESULT> results(dwCount);
    TaskMemArray<HRESULT> errors(dwCount);
    if (!results || !errors) return E_OUTOFMEMORY;
    for (DWORD i = 0; i < dwCount; ++i) errors[i] = COPCItem::ValidateItemDef(pItemArray[i], &results[i]);
    const HRESULT hr = Verdict(errors.Span());
    *ppValidationResults = results.Release();
    *ppErrors = errors.Release();
    return hr;
}

// EndAdvise has to come first: if it fails, the item stays in items_ under the same handle and the
// removal can be tried again. Both callers here hold lock_.
HRESULT COPCGroup::RemoveItem(OPCHANDLE handle) {
    const auto it = items_.find(handle);
    if (it == items_.end()) return OPC_E_INVALIDHANDLE;
    if (FAILED(it->second->EndAdvise())) return E_FAIL;
    // Keeps the item alive through Delete and the erase; if no one else holds it, it is destroyed
    // on return, after the map has let it go.
    const std::shared_ptr<COPCItem> item = it->second;
    item->Delete();
    items_.erase(handle);
    return S_OK;
}

namespace {

// Runs `apply` on each listed item, in order, into a new error array; OPC_E_INVALIDHANDLE for a handle
// not in the group. `prepare` runs once the array is had: a call that fails for want of memory changes
// nothing.
template <typename Prepare, typename Apply>
HRESULT ForEachHandle(COPCGroup& group, DWORD count, const OPCHANDLE* handles, HRESULT** ppErrors, Prepare prepare,
                      Apply apply) {
    TaskMemArray<HRESULT> errors(count);
    if (!errors) return E_OUTOFMEMORY;
    prepare();
    for (DWORD i = 0; i < count; ++i) {
        COPCItem* item = group.FindItem(handles[i]);
        // The index goes along so that `apply` can read the matching entry of a parallel array. A
        // handle listed twice has `apply` run twice.
        errors[i] = item ? apply(*item, i) : OPC_E_INVALIDHANDLE;
    }
    const HRESULT hr = Verdict(errors.Span());
    *ppErrors = errors.Release();
    return hr;
}

template <typename Apply>
HRESULT ForEachHandle(COPCGroup& group, DWORD count, const OPCHANDLE* handles, HRESULT** ppErrors, Apply apply) {
    return ForEachHandle(group, count, handles, ppErrors, [] {}, apply);
}

}  // namespace

// Leaves out handles that are not in the group, so positions need not match the list: {7, 99, 8}
// with 99 unknown gives two items. A repeated handle gives its item twice.
std::vector<COPCItem*> COPCGroup::FindItems(DWORD count, const OPCHANDLE* handles) const {
    std::vector<COPCItem*> found;
    for (DWORD i = 0; i < count; ++i) {
        if (COPCItem* item = FindItem(handles[i])) found.push_back(item);
    }
    return found;
}

HRESULT COPCGroup::RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (ppErrors == nullptr || (dwCount != 0 && phServer == nullptr)) return E_INVALIDARG;
    *ppErrors = nullptr;
    // The array first: a call that fails for want of memory must leave every item as it was, advising.
    TaskMemArray<HRESULT> errors(dwCount);
    if (!errors) return E_OUTOFMEMORY;
    // Covers the whole batch before the first item goes, since FindItems needs the handles to
    // resolve still.
    StopAdvises(FindItems(dwCount, phServer));
    // A repeated handle fails once its item is gone: for {5, 5} the first entry removes it and the
    // second gets OPC_E_INVALIDHANDLE.
    for (DWORD i = 0; i < dwCount; ++i) errors[i] = RemoveItem(phServer[i]);
    const HRESULT hr = Verdict(errors.Span());
    *ppErrors = errors.Release();
    return hr;
}

HRESULT COPCGroup::SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive, HRESULT** ppErrors) {
    if (IsRemoved()) return E_FAIL;
    if (ppErrors == nullptr || (dwCount != 0 && phServer == nullptr)) return E_INVALIDARG;
    *ppErrors = nullptr;
    std::lock_guard guard(lock_);
    return ForEachHandle(
        *this, dwCount, phServer, ppErrors,
        [&] {
            // Only deactivating has this batch step; SetItemActive then still runs for each item
            // found and supplies its error.
            if (!bActive) StopAdvises(FindItems(dwCount, phServer));
        },
        [&](COPCItem& item, DWORD) { return item.SetItemActive(bActive != FALSE); });
}

HRESULT COPCGroup::SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient, HRESULT** ppErrors) {
    if (IsRemoved()) return E_FAIL;
    if (ppErrors == nullptr || (dwCount != 0 && (phServer == nullptr || phClient == nullptr))) return E_INVALIDARG;
    *ppErrors = nullptr;
    std::lock_guard guard(lock_);
    // With a repeated server handle the last entry wins: handles {4, 4} with client handles {10,
    // 11} leave the item at 11.
    return ForEachHandle(*this, dwCount, phServer, ppErrors, [&](COPCItem& item, DWORD i) {
        item.SetClientHandle(phClient[i]);
        return S_OK;
    });
}

HRESULT COPCGroup::SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes, HRESULT** ppErrors) {
    if (IsRemoved()) return E_FAIL;
    if (ppErrors == nullptr || (dwCount != 0 && (phServer == nullptr || pRequestedDatatypes == nullptr))) {
        return E_INVALIDARG;
    }
    *ppErrors = nullptr;
    std::lock_guard guard(lock_);
    return ForEachHandle(*this, dwCount, phServer, ppErrors, [&](COPCItem& item, DWORD i) {
        item.SetRequestedType(pRequestedDatatypes[i]);
        return S_OK;
    });
}

// The enumerator works on a list gathered under the lock, so items added or removed later do not
// show in one already handed out.
HRESULT COPCGroup::CreateEnumerator(REFIID riid, IUnknown** ppUnk) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (ppUnk == nullptr) return E_INVALIDARG;
    *ppUnk = nullptr;
    if (riid != IID_IEnumOPCItemAttributes) return E_INVALIDARG;
    auto snapshot = std::make_shared<ItemAttributesList>();
    for (const auto& entry : items_) {
        OPCITEMATTRIBUTES attributes{};
        if (FAILED(entry.second->GetItemAttributes(&attributes))) return E_OUTOFMEMORY;
        snapshot->emplace_back(attributes);
    }
    // S_FALSE is a success code and *ppUnk is null here, so a caller has to tell it from S_OK
    // before using the pointer.
    if (snapshot->empty()) return S_FALSE;
    auto* enumerator = new CEnumOPCItemAttributes(std::move(snapshot));
    const HRESULT hr = enumerator->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
    // Drops the reference held since creation: after a successful QueryInterface the caller's
    // remains, after a failed one the enumerator goes here.
    enumerator->Release();
    return hr;
}

}  // namespace qy::opc
