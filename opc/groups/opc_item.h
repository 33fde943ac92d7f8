#pragma once
// One OPC item of a group, bound to one I/O point of the device server. The group owns its items (by
// shared_ptr, so that a task still in the device server's hands keeps the item's record alive); every
// operation below except the completion path runs with the group lock held by the caller.
//
// Locks: the item lock guards the item's own fields; the callback lock guards the value buffer, the
// callback quality, time and last read result (TakeDelivery writes them holding both). Lock order: group
// lock, callback lock, item lock. Neither item lock is ever held while the device server is waited on
// (Stop/Wait/Clear/WaitForGroup): its deliveries take both.
//
// Device data never lands in the value buffer directly: every read, advise and write task has a staging
// buffer of its own (item_task.h) that the device server fills on its threads; the completion copies it
// into the value buffer under the callback lock, where readers copy it from.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/opc_da_interfaces.h"
#include "platform/win32/sync.h"

namespace qy::opc {

class COPCGroup;
class ItemTask;

// What a client is given for one item: its client handle, the value in the requested type, quality, time.
struct ItemValue {
    OPCHANDLE clientHandle = 0;
    ComVariant value;
    WORD quality = OPC_QUALITY_BAD;
    FILETIME time{};
};

// Change detection: same type and same value (reals numerically, with unordered values equal; strings
// byte for byte); types without a defined comparison are never equal, so they are reported every time.
bool IsEqualValue(const VARIANT& a, const VARIANT& b);

class COPCItem : public std::enable_shared_from_this<COPCItem> {
public:
    explicit COPCItem(COPCGroup& group);
    virtual ~COPCItem();
    COPCItem(const COPCItem&) = delete;
    COPCItem& operator=(const COPCItem&) = delete;

    // Set-up for AddItems: fills *result and binds the I/O point; a failure leaves nothing bound (the
    // caller drops the item). An active item joins the group's active list, but its advise is left to the
    // caller's StartAdvise: AddItems starts those of all its items once they are bound, so that advises
    // added together are due together and the device server serves them in one wake per cycle, not in
    // one wake per item's share of the call's duration.
    HRESULT InitItem(const OPCITEMDEF& def, OPCITEMRESULT* result);
    // Test for ValidateItems; binds nothing. *result gets server handle 0.
    static HRESULT ValidateItemDef(const OPCITEMDEF& def, OPCITEMRESULT* result);

    // Changes the item's own flag and its place in the group's active list, then (with the item lock
    // released) starts or ends the advise when the group is active. S_OK; a refused advise shows in
    // StartAdvise only.
    HRESULT SetItemActive(bool active);
    // StartAdvise: only for an active item without an advise; E_FAIL when the device server refuses.
    HRESULT StartAdvise();
    // Marks the item out of service and ends its advise: Stop, Wait (no limit), Clear, with no item lock
    // held. E_FAIL (the advise is kept) when the device server refuses one of them.
    HRESULT EndAdvise();
    // Moves an advising item to the group's current rate.
    HRESULT RestartAdvise();
    // The first half of a group-level stop: asks the advise to stop and hands out its task handle (0
    // when none) so that the group can wait for all of them at once before ending each.
    DWORD StopAdvise();

    OPCHANDLE ServerHandle() const { return serverHandle_; }
    OPCHANDLE ClientHandle() const;
    void SetClientHandle(OPCHANDLE handle);
    bool IsActive() const;
    // VT_EMPTY means the canonical type.
    void SetRequestedType(VARTYPE type);
    VARTYPE RequestedType() const;
    VARTYPE CanonicalType() const;
    DWORD AccessRights() const;
    // Strings and blob from CoTaskMemAlloc; the caller frees them (vEUInfo is VT_EMPTY).
    HRESULT GetItemAttributes(OPCITEMATTRIBUTES* attributes) const;

    // For the update scan. Takes, under the callback lock and the item lock, the latest value, quality
    // and time; changed when the quality or the value differs from what was last reported, and then
    // that becomes the last reported. out.value is filled only when changed, converted to the requested
    // type; a failed conversion is the result and out.quality is then bad.
    HRESULT GetChangedValue(ItemValue& out, bool& changed);
    // For reads: from the device (after the issue list's tasks ended) or from the cache. A cache read of
    // an inactive item or group gives the last reported value with quality out of service. readResult:
    // the result of this call's own device read, in place of the item's last read result.
    HRESULT GetReadResult(OPCDATASOURCE source, ItemValue& out, const HRESULT* readResult = nullptr);

    // The issue list's side (issue_list.h): a read task into a new staging buffer, or a write of a value
    // already checked by PrepareWrite. The task record is handed out for the wait; 0x80040000 | status
    // when the device server refuses to start it (no task then).
    HRESULT IssueRead(std::shared_ptr<ItemTask>& task);
    // OPC_E_BADRIGHTS without write access; otherwise the value converted to the canonical type (the
    // conversion's failure is the result), ready for IssueWrite.
    HRESULT PrepareWrite(const VARIANT& value, ComVariant& converted) const;
    HRESULT IssueWrite(const ComVariant& converted, std::shared_ptr<ItemTask>& task);

    // Called by a read or advise task's completion (device server's callback thread; no OPC lock held).
    void TakeDelivery(const void* data, DWORD size, HRESULT result, WORD quality, const FILETIME* time);

    // Releases the I/O point (retrying while the device server says it is in use). The advise must have
    // ended. Called once, by the group, when the item leaves it.
    void Delete();

private:
    friend class COPCGroup;  // the group's active list keeps the item's position here

    HRESULT BindPoint(const std::string& device, const std::string& item);
    HRESULT Advise(DWORD rate);
    HRESULT FinishAdvise(DWORD task);

    COPCGroup& group_;
    const OPCHANDLE serverHandle_;

    mutable CriticalSection lock_;  // item lock
    std::u16string accessPath_;
    std::u16string itemId_;
    bool active_ = false;
    std::list<COPCItem*>::iterator activePosition_{};
    OPCHANDLE clientHandle_ = 0;
    DWORD accessRights_ = OPC_READABLE | OPC_WRITEABLE;
    VARTYPE requestedType_ = VT_EMPTY;
    VARTYPE canonicalType_ = VT_EMPTY;
    ComVariant lastValue_;  // canonical type
    WORD lastQuality_ = OPC_QUALITY_BAD;
    FILETIME lastTime_{};
    DWORD point_ = 0;  // set up and released under the group lock too, so device calls may read it unlocked
    DWORD adviseTask_ = 0;
    std::shared_ptr<ItemTask> advise_;  // staging of the running advise

    // Guards the four fields below; taken before the item lock.
    mutable CriticalSection callbackLock_;
    VARIANT valueBuffer_{};  // canonical type; data copied in from a task's staging buffer
    WORD callbackQuality_ = OPC_QUALITY_BAD;
    FILETIME callbackTime_{};
    HRESULT lastReadResult_ = S_OK;
};

}  // namespace qy::opc
