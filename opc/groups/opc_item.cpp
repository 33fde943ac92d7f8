/*
 * Binds an OPC item to an I/O point of the device server and moves values between that point and
 * the clients. Setup splits and validates the item id, fixes the canonical type and obtains the
 * point. Reads, writes and advises then start through StartTask, each with its own staging buffer.
 * TakeDelivery copies delivered data into the value buffer, from which GetChangedValue and
 * GetReadResult hand out converted copies while remembering what was last reported. An advise ends
 * by Stop, Wait and Clear in that order, and only a point taken out of the item is destroyed.
 */
#include "opc/groups/opc_item.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "opc/binding/device_server_binding.h"
#include "opc/groups/id_mgr.h"
#include "opc/groups/item_id.h"
#include "opc/io/item_task.h"
#include "opc/groups/opc_group.h"
#include "opc/binding/status_mapping.h"
#include "opc/module/text.h"
#include "opc/binding/value_sizes.h"
#include "platform/win32/thread.h"

namespace qy::opc {

namespace {

// Not a failure for BindPoint: it means no configured tag has this name, so a point is created
// instead.
constexpr DWORD kTagNotFound = 32812;
constexpr DWORD kPointInUse = 32814;
constexpr DWORD kInfinite = 0xFFFFFFFFu;
constexpr DWORD kDestroyRetryMs = 1000;
// Attribute ids of an I/O point.
constexpr DWORD kRequestedTypeAttribute = 3;
constexpr DWORD kElementCountAttribute = 4;

// VariantClear first frees whatever the variant owns. Zeroing llVal then clears eight data bytes,
// so copying in a 2-byte value afterwards leaves no remains of an older, wider one above it.
void SetZero(VARIANT& value, VARTYPE type) {
    VariantClear(&value);
    value.vt = type;
    value.llVal = 0;
}

// The copy the caller gets, in the requested type. A failed conversion empties it.
HRESULT Convert(const VARIANT& from, VARTYPE requested, ComVariant& to) {
    // With equal types a plain copy is enough; otherwise the value is coerced into the requested
    // type and the source stays as it was.
    HRESULT hr =
        from.vt == requested ? VariantCopy(to.Receive(), &from) : VariantChangeType(to.Receive(), &from, 0, requested);
    if (FAILED(hr)) to = ComVariant();
    return hr;
}

DWORD PointAttribute(DWORD point, DWORD id, DWORD& value) {
    // The narrowing below relies on little-endian order: a 2-byte attribute 01 00 lands in the low
    // bytes of raw and reads as 1.
    std::uint64_t raw = 0;  // the attribute is 2 or 4 bytes wide; the rest stays 0
    const DWORD status = DeviceServer().GetAttribute(point, id, &raw);
    value = static_cast<DWORD>(raw);
    return status;
}

// Two reals are equal when numerically equal, or both NaN.
template <typename Real>
bool EqualReals(Real a, Real b) {
    // NaN equals only NaN: a value turning into NaN, or back, is a change a client must see.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Makes a task record (its staging buffer filled from `data` when given), starts the task with `start`
// (the device server's call) and hands the record out once the device server has accepted it.
template <typename Start>
HRESULT StartTask(std::shared_ptr<COPCItem> item, DWORD size, const void* data, std::shared_ptr<ItemTask>& task,
                  Start start) {
    // Cleared first, so that every failing return leaves the caller without a task.
    task = nullptr;
    auto created = ItemTask::Create(std::move(item), size);
    if (!created) return E_FAIL;
    // Writes pass data, which must hold at least Size() bytes; reads and advises pass null because
    // the device server fills the buffer.
    if (data) std::memcpy(created->Buffer(), data, created->Size());
    DWORD handle = 0;
    if (const DWORD status = start(*created, &handle)) {
        // The caller never sees a refused task, so its record is retired here. A status of 0x802E,
        // for example, comes back as 0x8004802E.
        created->Retire();
        return DeviceStatusToHresult(status);
    }
    created->SetHandle(handle);
    task = std::move(created);
    return S_OK;
}

}  // namespace

bool IsEqualValue(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    switch (a.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return true;
        case VT_I2:
        case VT_BOOL:
        case VT_UI2:
            // Comparing the raw 16 bits gives the same answer for signed and unsigned types. For
            // VT_BOOL it means 0xFFFF and 1 count as different, though both are nonzero.
            return a.uiVal == b.uiVal;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            return a.ulVal == b.ulVal;
        case VT_I8:
        case VT_UI8:
            return a.ullVal == b.ullVal;
        case VT_R4:
            // Numeric comparison makes +0.0 and -0.0 equal although their bits differ, so a mere
            // change of sign on zero is not reported.
            return EqualReals(a.fltVal, b.fltVal);
        case VT_R8:
            return EqualReals(a.dblVal, b.dblVal);
        case VT_I1:
        case VT_UI1:
            return a.bVal == b.bVal;
        case VT_BSTR:
            return SysStringByteLen(a.bstrVal) == SysStringByteLen(b.bstrVal) &&
                   std::memcmp(a.bstrVal ? a.bstrVal : u"", b.bstrVal ? b.bstrVal : u"", SysStringByteLen(a.bstrVal)) ==
                       0;
        default:
            return false;
    }
}

COPCItem::COPCItem(COPCGroup& group) : group_(group), serverHandle_(AllocateId()) { VariantInit(&valueBuffer_); }

COPCItem::~COPCItem() { VariantClear(&valueBuffer_); }

HRESULT COPCItem::ValidateItemDef(const OPCITEMDEF& def, OPCITEMRESULT* result) {
    *result = {};
    ItemIdParts parts;
    if (!SplitItemId(WideOrEmpty(def.szItemID), parts)) return OPC_E_INVALIDITEMID;
    VARTYPE canonical = VT_EMPTY;
    WORD access = 0;
    if (const DWORD status =
            DeviceServer().ValidateIOPoint(parts.device.c_str(), parts.item.c_str(), 1, &canonical, &access)) {
        return DeviceStatusToHresult(status);
    }
    if (ValueSize(canonical) == 0) return OPC_E_BADTYPE;
    const VARTYPE requested = def.vtRequestedDataType == VT_EMPTY ? canonical : def.vtRequestedDataType;
    // A zero of the canonical type is converted as a trial, so a requested type that the item
    // could not deliver is refused without reading the device.
    ComVariant zero;
    SetZero(zero.get(), canonical);
    ComVariant converted;
    if (const HRESULT hr = Convert(zero.get(), requested, converted); FAILED(hr)) return hr;
    result->vtCanonicalDataType = canonical;
    result->dwAccessRights = MapAccessRights(access);
    return S_OK;
}

HRESULT COPCItem::InitItem(const OPCITEMDEF& def, OPCITEMRESULT* result) {
    *result = {};
    ItemIdParts parts;
    VARTYPE canonical = VT_EMPTY;
    {
        // The item lock covers this block only. The value buffer needs the callback lock, which
        // comes before the item lock in the lock order, so it is set up after this one is
        // released.
        std::lock_guard guard(lock_);
        accessPath_ = WideOrEmpty(def.szAccessPath);
        itemId_ = WideOrEmpty(def.szItemID);
        clientHandle_ = def.hClient;
        if (!SplitItemId(itemId_, parts)) return OPC_E_INVALIDITEMID;
        WORD access = 0;
        if (const DWORD status =
                DeviceServer().ValidateIOPoint(parts.device.c_str(), parts.item.c_str(), 1, &canonical, &access)) {
            return DeviceStatusToHresult(status);
        }
        // The size decides how large each task's staging buffer is, so a type without one is
        // refused before any point is bound.
        if (ValueSize(canonical) == 0) return OPC_E_BADTYPE;
        accessRights_ = MapAccessRights(access);
        canonicalType_ = canonical;
        requestedType_ = def.vtRequestedDataType == VT_EMPTY ? canonical : def.vtRequestedDataType;
        if (const HRESULT hr = BindPoint(parts.device, parts.item); FAILED(hr)) return hr;
    }
    {
        std::lock_guard callbacks(callbackLock_);
        // From here the buffer has the canonical type, so a client reading before the first
        // delivery gets a typed zero with bad quality.
        SetZero(valueBuffer_, canonical);
    }
    result->hServer = serverHandle_;
    result->vtCanonicalDataType = canonical;
    result->dwAccessRights = AccessRights();
    if (def.bActive != FALSE) {
        {
            std::lock_guard guard(lock_);
            active_ = true;
        }
        // Called after the item lock is released, and only once the point is bound, so the list
        // never receives an item whose setup failed.
        group_.EnterActiveList(*this);
    }
    return S_OK;
}

// A configured tag brings its own element count and type: the item holds one value of its canonical
// type, so a tag of several elements, or of another type, would overrun the task's buffer. Refused.
HRESULT COPCItem::BindPoint(const std::string& device, const std::string& item) {
    DWORD point = 0;
    const DWORD status = DeviceServer().CreateTagIOPoint(item.c_str(), device.c_str(), &point);
    if (status == kTagNotFound) {
        if (const DWORD created =
                DeviceServer().CreateIOPoint(device.c_str(), item.c_str(), 1, canonicalType_, &point)) {
            return DeviceStatusToHresult(created);
        }
        point_ = point;
        return S_OK;
    }
    if (status != 0) return DeviceStatusToHresult(status);
    DWORD count = 0;
    DWORD type = VT_EMPTY;
    if (const DWORD failed = PointAttribute(point, kElementCountAttribute, count)) return DeviceStatusToHresult(failed);
    if (const DWORD failed = PointAttribute(point, kRequestedTypeAttribute, type)) return DeviceStatusToHresult(failed);
    // The staging buffer is sized for exactly one canonical value: four 2-byte elements would need
    // 8 bytes where 2 are reserved.
    if (count != 1 || type != canonicalType_) return OPC_E_BADTYPE;
    point_ = point;
    return S_OK;
}

HRESULT COPCItem::SetItemActive(bool active) {
    {
        std::lock_guard guard(lock_);
        // Setting the same flag again stops here, so an item does not enter the active list twice
        // or leave it twice.
        if (active_ == active) return S_OK;
        active_ = active;
    }
    if (active) {
        group_.EnterActiveList(*this);
        if (group_.IsActive()) StartAdvise();
    } else {
        group_.LeaveActiveList(*this);
        // The item lock is released: EndAdvise waits for the advise's last delivery, which needs it.
        if (group_.IsActive()) EndAdvise();
    }
    return S_OK;
}

HRESULT COPCItem::StartAdvise() {
    const DWORD rate = group_.UpdateRate();  // the group lock before the item lock
    std::lock_guard guard(lock_);
    // A running advise is kept rather than doubled, and point_ is 0 before binding and after
    // Delete, when there is nothing to advise on.
    if (!active_ || adviseTask_ != 0 || point_ == 0) return S_OK;
    return Advise(rate);
}

// Both callers hold the item lock, which protects the two advise fields set here. They fetch the
// rate beforehand because UpdateRate takes the group lock.
HRESULT COPCItem::Advise(DWORD rate) {
    std::shared_ptr<ItemTask> task;
    const HRESULT hr =
        StartTask(shared_from_this(), ValueSize(canonicalType_), nullptr, task, [&](ItemTask& t, DWORD* handle) {
            return DeviceServer().Advise(point_, rate, TRUE, t.Buffer(), t.Size(), ReadCompletion(), t.UserData(),
                                         handle);
        });
    if (FAILED(hr)) return E_FAIL;
    adviseTask_ = task->Handle();
    // Holding the record keeps the staging buffer alive for as long as the device server may fill
    // it.
    advise_ = std::move(task);
    return S_OK;
}

DWORD COPCItem::StopAdvise() {
    std::lock_guard guard(lock_);
    // The handle stays in adviseTask_, so that a later EndAdvise can still wait for the task and
    // clear it.
    if (adviseTask_ != 0) DeviceServer().Stop(adviseTask_);
    return adviseTask_;
}

HRESULT COPCItem::EndAdvise() {
    DWORD task = 0;
    {
        std::lock_guard guard(lock_);
        // Makes the next good delivery count as a change: after a restart, an unchanged value of 5
        // is reported again because good differs from out of service.
        lastQuality_ = OPC_QUALITY_OUT_OF_SERVICE;
        task = adviseTask_;
    }
    return task == 0 ? S_OK : FinishAdvise(task);
}

// Stop, Wait and Clear with no item lock held: the task's last delivery takes the callback lock and the
// item lock, and Wait returns only after it.
HRESULT COPCItem::FinishAdvise(DWORD task) {
    const DeviceServerEntryPoints& server = DeviceServer();
    // The order matters: Wait returns once the stopped task has ended, and Clear then gives up its
    // handle. The first refusal skips the rest and leaves both advise fields as they were.
    if (server.Stop(task) != 0 || server.Wait(task, kInfinite) != 0 || server.Clear(task) != 0) return E_FAIL;
    std::shared_ptr<ItemTask> ended;
    {
        std::lock_guard guard(lock_);
        // The lock was free during the wait, so the fields are cleared only if they still describe
        // the task that was ended.
        if (adviseTask_ == task) {
            adviseTask_ = 0;
            ended = std::move(advise_);
        }
    }
    if (ended) ended->Retire();
    return S_OK;
}

HRESULT COPCItem::RestartAdvise() {
    DWORD task = 0;
    {
        std::lock_guard guard(lock_);
        if (!active_) return S_OK;
        task = adviseTask_;
    }
    if (task != 0 && FAILED(FinishAdvise(task))) return E_FAIL;
    // Read between the two locked sections, since the group lock must not be taken under the item
    // lock. The state may have changed meanwhile, so it is checked again below.
    const DWORD rate = group_.UpdateRate();
    std::lock_guard guard(lock_);
    return adviseTask_ == 0 && active_ ? Advise(rate) : S_OK;
}

OPCHANDLE COPCItem::ClientHandle() const {
    std::lock_guard guard(lock_);
    return clientHandle_;
}

void COPCItem::SetClientHandle(OPCHANDLE handle) {
    std::lock_guard guard(lock_);
    clientHandle_ = handle;
}

bool COPCItem::IsActive() const {
    std::lock_guard guard(lock_);
    return active_;
}

void COPCItem::SetRequestedType(VARTYPE type) {
    std::lock_guard guard(lock_);
    requestedType_ = type == VT_EMPTY ? canonicalType_ : type;
}

VARTYPE COPCItem::RequestedType() const {
    std::lock_guard guard(lock_);
    return requestedType_;
}

VARTYPE COPCItem::CanonicalType() const {
    std::lock_guard guard(lock_);
    return canonicalType_;
}

DWORD COPCItem::AccessRights() const {
    std::lock_guard guard(lock_);
    return accessRights_;
}

HRESULT COPCItem::GetItemAttributes(OPCITEMATTRIBUTES* attributes) const {
    std::lock_guard guard(lock_);
    *attributes = {};
    VariantInit(&attributes->vEUInfo);
    attributes->szAccessPath = CoTaskMemString(accessPath_);
    attributes->szItemID = CoTaskMemString(itemId_);
    // Either allocation may have failed. CoTaskMemFree ignores null, so both can be freed without
    // telling which, and nulling them keeps the caller from freeing them again.
    if (!attributes->szAccessPath || !attributes->szItemID) {
        CoTaskMemFree(attributes->szAccessPath);
        CoTaskMemFree(attributes->szItemID);
        attributes->szAccessPath = attributes->szItemID = nullptr;
        return E_OUTOFMEMORY;
    }
    attributes->bActive = active_ ? TRUE : FALSE;
    attributes->hClient = clientHandle_;
    attributes->hServer = serverHandle_;
    attributes->dwAccessRights = accessRights_;
    attributes->vtRequestedDataType = requestedType_;
    attributes->vtCanonicalDataType = canonicalType_;
    return S_OK;
}

void COPCItem::TakeDelivery(const void* data, DWORD size, HRESULT result, WORD quality, const FILETIME* time) {
    std::lock_guard callbacks(callbackLock_);
    std::lock_guard guard(lock_);
    lastReadResult_ = result;
    callbackQuality_ = quality;
    if (time) callbackTime_ = *time;
    // A failed or not good delivery updates only result, quality and time, so the buffer keeps the
    // last good value.
    if (SUCCEEDED(result) && quality == OPC_QUALITY_GOOD) {
        SetZero(valueBuffer_, canonicalType_);
        // At most eight bytes are copied, however large the delivery claims to be, so nothing
        // beyond the variant's value is overwritten.
        std::memcpy(&valueBuffer_.llVal, data, std::min<DWORD>(size, sizeof valueBuffer_.llVal));
    }
}

HRESULT COPCItem::GetChangedValue(ItemValue& out, bool& changed) {
    changed = false;
    std::lock_guard callbacks(callbackLock_);
    std::lock_guard guard(lock_);
    out.clientHandle = clientHandle_;
    out.quality = callbackQuality_;
    out.time = callbackTime_;
    // A new time alone is no change. On the first scan lastValue_ is still empty while the buffer
    // has the canonical type, so the types differ and the item is reported.
    changed = callbackQuality_ != lastQuality_ || !IsEqualValue(valueBuffer_, lastValue_.get());
    if (!changed) return S_OK;
    // Recorded before the conversion, so a value that cannot be converted is reported as failed
    // once and not again on every scan.
    lastValue_ = ComVariant(valueBuffer_);
    lastQuality_ = callbackQuality_;
    lastTime_ = callbackTime_;
    const HRESULT hr = Convert(valueBuffer_, requestedType_, out.value);
    if (FAILED(hr)) out.quality = OPC_QUALITY_BAD;
    return hr;
}

HRESULT COPCItem::GetReadResult(OPCDATASOURCE source, ItemValue& out, const HRESULT* readResult) {
    // Whether the group is active is asked before the item's locks: the group lock comes first.
    const bool groupActive = group_.IsActive();
    std::lock_guard callbacks(callbackLock_);
    std::lock_guard guard(lock_);
    out.value = ComVariant();
    out.clientHandle = clientHandle_;
    HRESULT hr = readResult ? *readResult : lastReadResult_;
    // A device read refreshes the last reported value even for an inactive item. So does a cache
    // read of an active one, after which GetChangedValue finds nothing new until the next
    // difference.
    if (source == OPC_DS_DEVICE || (active_ && groupActive)) {
        lastValue_ = ComVariant(valueBuffer_);
        lastQuality_ = callbackQuality_;
        lastTime_ = callbackTime_;
    } else {
        // Only the quality changes here: value and time remain those last reported.
        lastQuality_ = OPC_QUALITY_OUT_OF_SERVICE;
    }
    out.quality = lastQuality_;
    out.time = lastTime_;
    // On a failed read out.value stays empty, but quality and time are already filled in for the
    // client.
    if (FAILED(hr)) return hr;
    hr = Convert(lastValue_.get(), requestedType_, out.value);
    if (FAILED(hr)) out.quality = OPC_QUALITY_BAD;
    return hr;
}

// The device server is called without the item lock: the point and the type do not change once the item
// is set up, and the group lock (held by every caller) keeps the item in place.
HRESULT COPCItem::IssueRead(std::shared_ptr<ItemTask>& task) {
    return StartTask(shared_from_this(), ValueSize(CanonicalType()), nullptr, task, [&](ItemTask& t, DWORD* handle) {
        return DeviceServer().ReadA(point_, t.Buffer(), t.Size(), ReadCompletion(), t.UserData(), handle);
    });
}

HRESULT COPCItem::PrepareWrite(const VARIANT& value, ComVariant& converted) const {
    std::lock_guard guard(lock_);
    // Rights come first, so a read-only item answers OPC_E_BADRIGHTS even when the value could not
    // be converted either.
    if ((accessRights_ & OPC_WRITEABLE) == 0) return OPC_E_BADRIGHTS;
    return value.vt == canonicalType_ ? VariantCopy(converted.Receive(), &value)
                                      : VariantChangeType(converted.Receive(), &value, 0, canonicalType_);
}

HRESULT COPCItem::IssueWrite(const ComVariant& converted, std::shared_ptr<ItemTask>& task) {
    task = nullptr;
    const VARTYPE canonical = CanonicalType();
    // The bytes go to the device as they are: a VT_R4 1.0 (0x3F800000) taken for a VT_I4 would be
    // written as 1065353216.
    if (converted.vt() != canonical) return OPC_E_BADTYPE;
    return StartTask(
        shared_from_this(), ValueSize(canonical), &converted.get().llVal, task, [&](ItemTask& t, DWORD* handle) {
            return DeviceServer().WriteA(point_, t.Buffer(), t.Size(), WriteCompletion(), t.UserData(), handle);
        });
}

void COPCItem::Delete() {
    SetItemActive(false);
    DWORD point = 0;
    {
        std::lock_guard guard(lock_);
        // Taking the point out under the lock makes StartAdvise see 0 from now on, and a repeated
        // call returns before destroying anything. The retries then run without the lock.
        point = std::exchange(point_, 0);
    }
    if (point == 0) return;
    // A point still in use by another client of the device server is let go a little later; any other
    // answer (a configured tag is never destroyed) ends the attempt.
    while (DeviceServer().DestroyIOPoint(point) == kPointInUse) Sleep(kDestroyRetryMs);
}

}  // namespace qy::opc
