#pragma once
// A client's group: a set of items with a common update rate and active state: its state
// (IOPCGroupStateMgt), its items (IOPCItemMgt), synchronous I/O (IOPCSyncIO, with the read and write
// cores that asynchronous transactions use too) and, in files of their own, asynchronous I/O and
// data-change advises.
//
// Locks: the group lock guards every field below it and every item of the group (recursive; taken for
// the whole length of each method). Lock order: group lock, then an item's callback lock and item lock
// (opc_item.h), the server lock, the server's registry lock. The group lock may be held while the device
// server is waited on: its completions never take it. The hold count has a leaf lock of its own.
//
// Lifetime: the server holds one reference while the group is registered. Removal (RemoveGroup, or the
// server's final release) marks the group removed, forgets the server and tears its internals down; from
// then on every method answers E_FAIL, and the memory goes with the last client reference.
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "opc/datachange/advisory_connections.h"
#include "opc/io/async_io_mgr.h"
#include "opc/io/issue_list.h"
#include "opc/module/module.h"
#include "opc/groups/opc_item.h"
#include "opc/module/shared_manager.h"
#include "opc/datachange/update_scan_mgr.h"
#include "platform/com/opc_da_interfaces.h"
#include "platform/win32/sync.h"

namespace qy::opc {

class COPCServer;

// One entry of the read core's results.
struct ItemReadResult : ItemValue {
    HRESULT error = S_OK;
};
// One entry of the write core's results.
struct ItemWriteResult {
    OPCHANDLE clientHandle = 0;
    HRESULT error = S_OK;
};

class COPCGroup : public ComObject<IOPCGroupStateMgt, IOPCSyncIO, IOPCAsyncIO, IOPCItemMgt, IDataObject> {
public:
    // Takes uses of the server's worker managers.
    explicit COPCGroup(COPCServer* server);

    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias, FLOAT* pPercentDeadband,
                     DWORD* pLCID, OPCHANDLE* phClientGroup, OPCHANDLE* phServerGroup) override;
    HRESULT SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive, LONG* pTimeBias,
                     FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup) override;
    // Null or empty: a new default name, unique among the server's groups.
    HRESULT SetName(LPCWSTR szName) override;
    HRESULT CloneGroup(LPCWSTR szName, REFIID riid, IUnknown** ppUnk) override;

    // IOPCSyncIO.
    HRESULT Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
                 HRESULT** ppErrors) override;
    // A handle named twice is written twice, in the order of the call.
    HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, HRESULT** ppErrors) override;

    // IOPCItemMgt.
    HRESULT AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                     HRESULT** ppErrors) override;
    HRESULT ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL bBlobUpdate,
                          OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) override;
    HRESULT RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) override;
    HRESULT SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive, HRESULT** ppErrors) override;
    HRESULT SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient, HRESULT** ppErrors) override;
    HRESULT SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                         HRESULT** ppErrors) override;
    HRESULT CreateEnumerator(REFIID riid, IUnknown** ppUnk) override;

    // The read core, for IOPCSyncIO::Read and the asynchronous transactions. Takes the group lock (the
    // caller may hold it already). `results` is the caller's: one entry per handle, in order, each value
    // owned by its entry (ComVariant; Detach to hand it on). A handle not in the group gives
    // OPC_E_INVALIDHANDLE and an empty entry. From the device, every found item is read in one batch
    // that is waited for with the group lock held. True when any entry is a failure.
    bool ReadItems(OPCDATASOURCE source, std::span<const OPCHANDLE> handles, std::vector<ItemReadResult>& results);
    // The write core: values[i] (the caller's, only read) goes to handles[i]. `results` is the caller's:
    // one entry per handle with the item's client handle (0 for a handle not in the group) and its
    // result (OPC_E_INVALIDHANDLE, OPC_E_BADRIGHTS, a conversion failure, the device server's refusal or
    // the completion's status). True when any entry is non-zero.
    bool WriteItems(std::span<const OPCHANDLE> handles, const VARIANT* values, std::vector<ItemWriteResult>& results);

    // For the server and the workers of the group.
    OPCHANDLE ServerHandle() const { return serverHandle_; }
    HRESULT SetGroupActive(BOOL active);
    // Marks the group removed, deactivates it, forgets the server and waits until no worker holds it;
    // forced, the internals are torn down at once, every advise connection released with them. The caller
    // drops the server's reference afterwards. Called without the server lock.
    // On a worker manager's own thread (a sink it called removed the group or released the server) there
    // is no wait: the transactions still holding the group can only run on that thread, after this call.
    // They find the group removed (forced: torn down, with no connection left to answer on).
    HRESULT DeleteGroup(BOOL force);
    // A worker that may touch the group holds it; DeleteGroup waits until none does.
    void Hold();
    void Unhold();
    bool IsRemoved() const;
    bool IsActive() const;
    DWORD UpdateRate() const;
    // Null when the handle names no item of the group. Under the group lock; the item stays valid while
    // the caller holds it.
    COPCItem* FindItem(OPCHANDLE serverHandle) const;
    // The active items, the most recently activated first (the update scan's and Refresh's order).
    // Under the group lock; valid while the caller holds it.
    const std::list<COPCItem*>& ActiveItems() const { return activeItems_; }
    std::vector<OPCHANDLE> ActiveItemHandles() const;

    // For items, under the group lock: entering and leaving the active list.
    void EnterActiveList(COPCItem& item);
    void LeaveActiveList(COPCItem& item);

    // Asynchronous I/O and data-change advises
    // IOPCAsyncIO (opc_group_async_io.cpp). A request is checked and accepted under the group lock and
    // runs later as a transaction; its results go to the connection named, with the request's id.
    // Read and Refresh answer on a data or data-with-time connection, Write on a write-complete one.
    HRESULT Read(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                 DWORD* pTransactionID, HRESULT** ppErrors) override;
    HRESULT Write(DWORD dwConnection, DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                  DWORD* pTransactionID, HRESULT** ppErrors) override;
    HRESULT Refresh(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD* pTransactionID) override;
    // Only a transaction of this group that has not started: E_FAIL for any other id.
    HRESULT Cancel(DWORD dwTransactionID) override;

    // IDataObject (opc_group_data_object.cpp): advises in the three stream formats; these keep working
    // after the group is removed. DAdvise of a data format sends the active items' values at once.
    HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
    HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) override;
    HRESULT QueryGetData(FORMATETC* pformatetc) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) override;
    HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) override;
    HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
    HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
    HRESULT DUnadvise(DWORD dwConnection) override;
    HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override;

    // For the transactions, on the asynchronous-I/O thread: each takes the group lock, runs the core and
    // queues its stream on Connections(); the worker delivers it once it no longer holds the group.
    // OLE_E_NOCONNECTION (nothing sent) when the connection has gone meanwhile.
    HRESULT CompleteRead(DWORD connection, DWORD transactionId, OPCDATASOURCE source,
                         std::span<const OPCHANDLE> handles);
    HRESULT CompleteWrite(DWORD connection, DWORD transactionId, std::span<const OPCHANDLE> handles,
                          const VARIANT* values);
    // The active items' values to one connection; nothing while the group is inactive.
    HRESULT RefreshConnection(DWORD connection, OPCDATASOURCE source, DWORD transactionId);

    // The update scan's pass, on its thread while it holds the group: false when the group is inactive;
    // otherwise the changed items are queued to every data connection and nextDue is set one rate after
    // `now` (counter ticks).
    bool ScanGroup(std::int64_t now, std::int64_t ticksPerMs, std::int64_t& nextDue);
    // Shared with whoever delivers the group's streams; the same object for the life of the group.
    const std::shared_ptr<GroupConnections>& Connections() const { return connections_; }
    // For the state part, with the group lock held: EnterUpdateScan when the group becomes active,
    // LeaveUpdateScan when it becomes inactive (removal included), MoveInUpdateScan(old rate) after the
    // rate of an active group changed.
    void EnterUpdateScan();
    void LeaveUpdateScan();
    void MoveInUpdateScan(DWORD oldRate);

private:
    bool IsDataConnection(DWORD connection) const;
    bool IsWriteCompleteConnection(DWORD connection) const;
    // The per-item errors of an asynchronous request (S_OK or OPC_E_INVALIDHANDLE) into *ppErrors, and
    // the handles into `found`; S_FALSE when any handle is not in the group.
    HRESULT LookUpHandles(DWORD count, const OPCHANDLE* handles, HRESULT** ppErrors,
                          std::vector<OPCHANDLE>& found) const;
    HRESULT Accept(std::unique_ptr<CTransaction> transaction, DWORD* pTransactionID);
    // Looks the handles up and, when all are in the group, accepts what make(handles, transaction) builds.
    template <typename Make>
    HRESULT AcceptRequest(DWORD count, const OPCHANDLE* handles, HRESULT** ppErrors, DWORD* pTransactionID,
                          Make make);
    HRESULT SendReadComplete(DWORD connection, DWORD transactionId, std::span<const ItemReadResult> results);
    HRESULT SendWriteComplete(DWORD connection, DWORD transactionId, std::span<const ItemWriteResult> results);
    void SendDataChange(std::span<const DataStreamItem> items);

    // First, so that it goes last: the last group of the program lets the program end only once its
    // connections and its uses of the worker managers (whose threads are then joined) are gone.
    ModuleLock moduleLock_;
    const std::shared_ptr<GroupConnections> connections_ = std::make_shared<GroupConnections>();
    // Copies of the server's uses: the managers live at least as long as the group.
    const SharedManager<CAsyncIOMgr>::Use asyncIO_;
    const SharedManager<CUpdateScanMgr>::Use updateScan_;
    // End of asynchronous I/O and data-change advises

private:
    ~COPCGroup() override;
    void Teardown();
    // Asks the advises of the given items to stop and waits (at most 30 s) for them as one group, so that
    // their last deliveries arrive before each item's EndAdvise.
    void StopAdvises(const std::vector<COPCItem*>& items);
    std::vector<COPCItem*> AllItems() const;
    // The items that the handles name, in order; handles naming none are left out.
    std::vector<COPCItem*> FindItems(DWORD count, const OPCHANDLE* handles) const;
    HRESULT CopyItemsTo(IOPCItemMgt& clone);
    // Ends the advise; on success the item leaves the map and its I/O point is released.
    HRESULT RemoveItem(OPCHANDLE handle);
    HRESULT AddItemsLocked(std::span<const OPCITEMDEF> defs, OPCITEMRESULT* results, HRESULT* errors);

    const OPCHANDLE serverHandle_;

    std::mutex holdLock_;
    long holds_ = 0;
    Event idle_{Event::Kind::ManualReset, true};

    mutable CriticalSection lock_;
    COPCServer* server_;  // null once removed
    bool removed_ = false;
    bool tornDown_ = false;
    DWORD updateRate_ = 0;
    BOOL active_ = FALSE;
    std::u16string name_;
    LONG timeBias_ = 0;
    FLOAT percentDeadband_ = 0.0f;
    DWORD lcid_ = 0;
    OPCHANDLE clientHandle_ = 0;
    std::map<OPCHANDLE, std::shared_ptr<COPCItem>> items_;
    std::list<COPCItem*> activeItems_;
    IssueList issueList_;
};

}  // namespace qy::opc
