// The group's IOPCAsyncIO: requests are checked and accepted here, under the group lock, and executed
// later as transactions on the asynchronous-I/O thread, whose results go to one advise connection.
#include <mutex>
#include <new>

#include "opc/groups/opc_group.h"
#include "opc/module/task_mem_array.h"

namespace qy::opc {

namespace {

bool IsSource(OPCDATASOURCE source) { return source == OPC_DS_CACHE || source == OPC_DS_DEVICE; }

}  // namespace

// Answers S_FALSE when a handle is unknown, with the errors handed out. For two handles of which
// the second is unknown, the errors are S_OK and OPC_E_INVALIDHANDLE. found receives all handles,
// the unknown ones too, so it is fit for use only after S_OK.
HRESULT COPCGroup::LookUpHandles(DWORD count, const OPCHANDLE* handles, HRESULT** ppErrors,
                                 std::vector<OPCHANDLE>& found) const {
    TaskMemArray<HRESULT> errors(count);
    if (!errors) return E_OUTOFMEMORY;
    bool missing = false;
    for (DWORD i = 0; i < count; ++i) {
        errors[i] = FindItem(handles[i]) ? S_OK : OPC_E_INVALIDHANDLE;
        missing = missing || FAILED(errors[i]);
    }
    // Copied while errors still owns the array: if this throws, *ppErrors is still null.
    found.assign(handles, handles + count);
    *ppErrors = errors.Release();
    return missing ? S_FALSE : S_OK;
}

// On a refusal the transaction is destroyed on return, which gives back its hold on the group and
// its reference.
HRESULT COPCGroup::Accept(std::unique_ptr<CTransaction> transaction, DWORD* pTransactionID) {
    if (!asyncIO_ || transaction->Id() == 0) return E_FAIL;
    *pTransactionID = transaction->Id();
    // The id is handed out before this line because the move leaves transaction empty.
    asyncIO_->Add(std::move(transaction));
    return S_OK;
}

// The common tail of an asynchronous read or write: the errors of the handles, then, when every handle
// is in the group, the transaction that `make` builds from them. On a failure nothing is handed out.
template <typename Make>
HRESULT COPCGroup::AcceptRequest(DWORD count, const OPCHANDLE* handles, HRESULT** ppErrors, DWORD* pTransactionID,
                                 Make make) {
    HRESULT hr = S_OK;
    try {
        std::vector<OPCHANDLE> found;
        hr = LookUpHandles(count, handles, ppErrors, found);
        // S_FALSE leaves here with the errors array kept, so the client learns which handles are
        // unknown. No transaction is made and the client's transaction id stays 0.
        if (hr != S_OK) return hr;
        std::unique_ptr<CTransaction> transaction;
        hr = make(std::move(found), transaction);
        if (SUCCEEDED(hr)) hr = Accept(std::move(transaction), pTransactionID);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // Also reached when memory ran out before an array was handed out; *ppErrors is then null,
    // which CoTaskMemFree accepts.
    if (FAILED(hr)) {
        CoTaskMemFree(*ppErrors);
        *ppErrors = nullptr;
    }
    return hr;
}

HRESULT COPCGroup::Read(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                        DWORD* pTransactionID, HRESULT** ppErrors) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (pTransactionID == nullptr || ppErrors == nullptr) return E_INVALIDARG;
    *pTransactionID = 0;
    *ppErrors = nullptr;
    if (!IsDataConnection(dwConnection)) return OLE_E_NOCONNECTION;
    // An empty request is refused here, whereas the synchronous Read lets a count of 0 pass this
    // check.
    if (!IsSource(dwSource) || dwCount == 0 || phServer == nullptr) return E_INVALIDARG;
    return AcceptRequest(dwCount, phServer, ppErrors, pTransactionID, [&](auto handles, auto& transaction) {
        // The transaction keeps handles, not item pointers. ReadItems looks them up again when it
        // runs, so an item removed in the meantime yields OPC_E_INVALIDHANDLE instead of a
        // dangling pointer.
        transaction = std::make_unique<CReadTransaction>(*this, dwConnection, dwSource, std::move(handles));
        return S_OK;
    });
}

HRESULT COPCGroup::Write(DWORD dwConnection, DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                         DWORD* pTransactionID, HRESULT** ppErrors) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (pTransactionID == nullptr || ppErrors == nullptr) return E_INVALIDARG;
    *pTransactionID = 0;
    *ppErrors = nullptr;
    if (!IsWriteCompleteConnection(dwConnection)) return OLE_E_NOCONNECTION;
    if (dwCount == 0 || phServer == nullptr || pItemValues == nullptr) return E_INVALIDARG;
    return AcceptRequest(dwCount, phServer, ppErrors, pTransactionID, [&](auto handles, auto& transaction) {
        // Deep copies, because the client may free its array as soon as this call returns. They
        // keep the client's types; WriteItems converts them when the transaction runs. A failed
        // copy ends the request, and AcceptRequest then frees the errors.
        std::vector<ComVariant> values(dwCount);
        for (DWORD i = 0; i < dwCount; ++i) {
            if (const HRESULT copied = VariantCopy(values[i].Receive(), &pItemValues[i]); FAILED(copied)) return copied;
        }
        transaction = std::make_unique<CWriteTransaction>(*this, dwConnection, std::move(handles), std::move(values));
        return S_OK;
    });
}

HRESULT COPCGroup::Refresh(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD* pTransactionID) {
    std::lock_guard guard(lock_);
    if (removed_) return E_FAIL;
    if (pTransactionID == nullptr) return E_INVALIDARG;
    *pTransactionID = 0;
    if (!IsDataConnection(dwConnection)) return OLE_E_NOCONNECTION;
    if (!IsSource(dwSource)) return E_INVALIDARG;
    if (!active_ || activeItems_.empty()) return E_FAIL;
    // A refresh has no handles and no errors array, so it bypasses AcceptRequest and has to catch
    // the allocation failure itself, before it can reach the COM caller.
    try {
        return Accept(std::make_unique<CRefreshTransaction>(*this, dwConnection, dwSource), pTransactionID);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Works only while Remove can still hand the transaction over; otherwise the answer is E_FAIL. The
// cancelled transaction is destroyed on return, which ends its hold on the group.
HRESULT COPCGroup::Cancel(DWORD dwTransactionID) {
    if (IsRemoved() || !asyncIO_) return E_FAIL;
    std::unique_ptr<CTransaction> cancelled = asyncIO_->Remove(dwTransactionID, *this);
    if (!cancelled) return E_FAIL;
    cancelled->Cancel();
    return S_OK;
}

// Called from CReadTransaction::Execute. The lock is held from the read until the results are
// passed on. The flag from ReadItems is ignored because each result carries its own error.
HRESULT COPCGroup::CompleteRead(DWORD connection, DWORD transactionId, OPCDATASOURCE source,
                                std::span<const OPCHANDLE> handles) {
    std::lock_guard guard(lock_);
    std::vector<ItemReadResult> results;
    ReadItems(source, handles, results);
    return SendReadComplete(connection, transactionId, results);
}

// values runs parallel to handles; the asynchronous Write built both with the same count.
HRESULT COPCGroup::CompleteWrite(DWORD connection, DWORD transactionId, std::span<const OPCHANDLE> handles,
                                 const VARIANT* values) {
    std::lock_guard guard(lock_);
    std::vector<ItemWriteResult> results;
    WriteItems(handles, values, results);
    return SendWriteComplete(connection, transactionId, results);
}

}  // namespace qy::opc
