// IOPCSyncIO of the group, and the read and write cores that the asynchronous transactions share.
#include <mutex>

#include "opc/groups/opc_group.h"
#include "opc/module/task_mem_array.h"

namespace qy::opc {

// Fills results with one entry per handle, in the caller's order, and returns true when an entry
// failed. Read and CompleteRead call this with lock_ already held, so the lock has to be one that
// its owner may take again.
bool COPCGroup::ReadItems(OPCDATASOURCE source, std::span<const OPCHANDLE> handles,
                          std::vector<ItemReadResult>& results) {
    std::lock_guard guard(lock_);
    // Emptied before resizing, so a vector that is used again starts with fresh entries and keeps
    // no value from an earlier read.
    results.clear();
    results.resize(handles.size());
    const std::vector<COPCItem*> found = [&] {
        std::vector<COPCItem*> items(handles.size());
        for (std::size_t i = 0; i < handles.size(); ++i) items[i] = FindItem(handles[i]);
        return items;
    }();
    // Indexed by the handle's position, not by its place in the queue. With three handles of which
    // the second is unknown, the outcomes carry entries 0 and 2; slot 1 keeps S_OK, but it is
    // never looked at because found[1] is null.
    std::vector<HRESULT> deviceResults(handles.size(), S_OK);
    if (source == OPC_DS_DEVICE) {
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i]) issueList_.QueueRead(*found[i], i);
        }
        issueList_.IssueQueuedTasks();
        for (const IssueList::Outcome& outcome : issueList_.WaitForIssuedTasks()) {
            deviceResults[outcome.entry] = outcome.result;
        }
    }
    bool failed = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        ItemReadResult& result = results[i];
        // The null pointer tells GetReadResult that no device task ran for this read.
        result.error =
            found[i] ? found[i]->GetReadResult(source, result, source == OPC_DS_DEVICE ? &deviceResults[i] : nullptr)
                     : OPC_E_INVALIDHANDLE;
        // Only failure codes count here. An item with a success code other than S_OK keeps its
        // value and does not turn the call into S_FALSE.
        if (FAILED(result.error)) {
            // What failed to be read is never shown as good.
            result.value = ComVariant();
            result.quality = OPC_QUALITY_BAD;
            failed = true;
        }
    }
    return failed;
}

// values must hold at least as many elements as handles, matched by index. Returns true when an
// entry ended with anything but S_OK.
bool COPCGroup::WriteItems(std::span<const OPCHANDLE> handles, const VARIANT* values,
                           std::vector<ItemWriteResult>& results) {
    std::lock_guard guard(lock_);
    results.assign(handles.size(), ItemWriteResult{});
    for (std::size_t i = 0; i < handles.size(); ++i) {
        COPCItem* item = FindItem(handles[i]);
        if (item == nullptr) {
            results[i].error = OPC_E_INVALIDHANDLE;
            continue;
        }
        results[i].clientHandle = item->ClientHandle();
        ComVariant converted;
        results[i].error = item->PrepareWrite(values[i], converted);
        // A value that could not be converted is not queued, so no outcome below overwrites its
        // error, and the other items are still written.
        if (SUCCEEDED(results[i].error)) issueList_.QueueWrite(*item, std::move(converted), i);
    }
    issueList_.IssueQueuedTasks();
    for (const IssueList::Outcome& outcome : issueList_.WaitForIssuedTasks())
        results[outcome.entry].error = outcome.result;
    bool failed = false;
    // Stricter than ReadItems: a success code other than S_OK also counts and makes Write answer
    // S_FALSE.
    for (const ItemWriteResult& result : results) failed = failed || result.error != S_OK;
    return failed;
}

namespace {

bool ValidSource(OPCDATASOURCE source) { return source == OPC_DS_CACHE || source == OPC_DS_DEVICE; }

}  // namespace

HRESULT COPCGroup::Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
                        HRESULT** ppErrors) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (ppItemValues == nullptr || ppErrors == nullptr) return E_INVALIDARG;
    *ppItemValues = nullptr;
    *ppErrors = nullptr;
    if (!ValidSource(dwSource) || (dwCount != 0 && phServer == nullptr)) return E_INVALIDARG;
    TaskMemArray<OPCITEMSTATE> states(dwCount);
    TaskMemArray<HRESULT> errors(dwCount);
    // Both arrays are obtained before the read, so running short here costs no device access.
    if (!states || !errors) return E_OUTOFMEMORY;
    std::vector<ItemReadResult> results;
    const bool failed = ReadItems(dwSource, {phServer, dwCount}, results);
    for (DWORD i = 0; i < dwCount; ++i) {
        states[i].hClient = results[i].clientHandle;
        states[i].ftTimeStamp = results[i].time;
        states[i].wQuality = results[i].quality;
        // Detach passes the value's ownership to the caller's array; otherwise the result's
        // destructor would free what the client is about to receive.
        states[i].vDataValue = results[i].value.Detach();
        errors[i] = results[i].error;
    }
    *ppItemValues = states.Release();
    *ppErrors = errors.Release();
    return failed ? S_FALSE : S_OK;
}

HRESULT COPCGroup::Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, HRESULT** ppErrors) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (ppErrors == nullptr) return E_INVALIDARG;
    *ppErrors = nullptr;
    if (dwCount != 0 && (phServer == nullptr || pItemValues == nullptr)) return E_INVALIDARG;
    // Allocated before WriteItems, so a failure to get the array is reported while nothing has
    // been written yet.
    TaskMemArray<HRESULT> errors(dwCount);
    if (!errors) return E_OUTOFMEMORY;
    std::vector<ItemWriteResult> results;
    const bool failed = WriteItems({phServer, dwCount}, pItemValues, results);
    for (DWORD i = 0; i < dwCount; ++i) errors[i] = results[i].error;
    *ppErrors = errors.Release();
    return failed ? S_FALSE : S_OK;
}

}  // namespace qy::opc
