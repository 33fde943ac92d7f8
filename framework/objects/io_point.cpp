/*
 * Builds items bound to a device and turns caller requests on them into that device's tasks. A
 * request enters through a Start function, which resolves the point and completion handles, then
 * calls Read, Write or Advise, and these hand the point itself to the device's Create call. The
 * transfer and conversion methods are fallbacks for derived units: transfers succeed without
 * moving data, while conversions refuse. Construction from a name or a row ends in BindDevice,
 * which needs the count and requested type already set.
 */
#include "framework/objects/io_point.h"

#include <cstdint>
#include <mutex>

#include "framework/completions/completion.h"
#include "framework/configload/config_load.h"
#include "framework/objects/device.h"
#include "framework/objects/object_manager.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/objects/tag_tables.h"
#include "framework/tasks/task.h"
#include "framework/base/vartypes.h"

namespace qy {

CIOPoint::CIOPoint(const std::string& deviceName, const std::string& item, DWORD count, VARTYPE type)
    : CWZObject(ObjectKind::IOPoint), nativeType_(type), requestedType_(type), elementCount_(count) {
    (void)item;  // the unit parses the address text and keeps what it needs
    BindDevice(deviceName);
}

// Starting with equal native and requested types means no conversion until a unit changes one of
// them. The zero creation flag is what makes CanDestroyIOPoint refuse a configured point.
CIOPoint::CIOPoint(const ConfiguredFields& fields)
    : CWZObject(ObjectKind::IOPoint),
      rate_(fields.rate),
      onChange_(fields.onChange),
      madeByCreateIOPoint_(0),
      itemAddress_(fields.itemAddress),
      nativeType_(fields.nativeType),
      requestedType_(fields.nativeType),
      access_(fields.access),
      elementCount_(fields.elementCount) {
    BindDevice(fields.deviceName);
}

CIOPoint::ConfiguredFields CIOPoint::FieldsOf(const ItemRow& row) {
    // LoadItems has refused a negative or oversized count before any hook sees the row.
    return {row.device, row.itemString, row.nativeType, static_cast<DWORD>(row.count), row.rate, row.onChange,
            row.access};
}

CIOPoint::CIOPoint(CdbRecordset& row) : CIOPoint(FieldsOf(ReadItemRow(row))) {}

// The base object is constructed afresh rather than copied, which gives the copy its own identity.
// BindDevice is not run again: the device reference comes from source, and attribute 1 keeps the
// source's value instead of being reset to the device's. The two atomics are read through their
// getters because std::atomic cannot be copied.
CIOPoint::CIOPoint(const CIOPoint& source)
    : CWZObject(ObjectKind::IOPoint),
      rate_(source.rate_),
      onChange_(source.onChange_),
      madeByCreateIOPoint_(source.madeByCreateIOPoint_),
      itemAddress_(source.itemAddress_),
      nativeType_(source.nativeType_),
      requestedType_(source.requestedType_),
      access_(source.access_),
      elementCount_(source.elementCount_),
      attribute1_(source.GetAttribute1()),
      bufferCount_(source.GetBufferCount()),
      device_(source.device_) {}

CIOPoint::~CIOPoint() = default;

void CIOPoint::BindDevice(const std::string& deviceName) {
    // Starts as null so that a lookup which reports success without supplying a device is caught
    // below.
    CDevice* device = nullptr;
    ThrowIfFailed(TheDeviceTagTable().Lookup(deviceName, device));
    if (device == nullptr) {
        ThrowStatus(status::kGeneralFailure);
    }
    // Runs after the lookup, so a bad device name combined with an oversized count reports the
    // lookup's status.
    CheckDataSize();
    device_ = WZRef<CDevice>(device);
    // Takes a snapshot; SetAttribute1 on the point later changes only the point's own value.
    attribute1_.store(device->GetAttribute1(), std::memory_order_relaxed);
}

void CIOPoint::CheckDataSize() const {
    // One operand is widened first so the product cannot wrap: 0x40000000 elements of 4 bytes give
    // 0x100000000, which is refused here but would be 0 in 32 bits.
    const std::uint64_t size = std::uint64_t{elementCount_} * ElementSize(requestedType_);
    if (size > UINT32_MAX) {
        ThrowStatus(status::kItemTooLarge);
    }
}

// Multiplies in 32 bits, relying on the check made at construction. A unit that changes
// elementCount_ or requestedType_ afterwards must keep the product within 32 bits itself.
DWORD CIOPoint::DataSize() const noexcept { return elementCount_ * ElementSize(requestedType_); }

DWORD CIOPoint::GetAddress() { return 0; }

CTask* CIOPoint::Read(void* buffer, DWORD size, CCompletion* completion, DWORD userData) {
    return GetDevice()->CreateReadTask(this, buffer, size, completion, userData);
}

CTask* CIOPoint::Write(const void* buffer, DWORD size, CCompletion* completion, DWORD userData) {
    return GetDevice()->CreateWriteTask(this, buffer, size, completion, userData);
}

CTask* CIOPoint::Advise(DWORD rate, BOOL onChange, void* buffer, DWORD size, CCompletion* completion,
                        DWORD userData) {
    return GetDevice()->CreateAdviseTask(this, rate, onChange, buffer, size, completion, userData);
}

DWORD CIOPoint::DoRead(CCommMgr*, CTask* task) {
    // The task is its own lock, held while its write slot is touched.
    std::lock_guard guard(*task);
    task->WriteSlot().quality = 3;
    return status::kSuccess;
}

DWORD CIOPoint::DoWrite(CCommMgr*, CTask*) { return status::kSuccess; }

// Sets the quality again after the transfer, so a unit whose DoRead stores a different quality in
// that slot must override this too.
DWORD CIOPoint::CompleteIO(CCommMgr*, CTask* task) {
    std::lock_guard guard(*task);
    task->WriteSlot().quality = 3;
    return status::kSuccess;
}

BOOL CIOPoint::ConvertsOnWrite() { return nativeType_ != requestedType_ ? TRUE : FALSE; }

BOOL CIOPoint::ConvertsOnRead() { return nativeType_ != requestedType_ ? TRUE : FALSE; }

// The base knows no device form, so it cannot produce one: a unit whose native type differs from the
// caller's and that does not convert would otherwise send an untouched (zeroed) slot, or hand a reader
// bytes it never converted, and report success. Refusing makes the missing conversion a status instead.
DWORD CIOPoint::ConvertToRaw(void*, const void*) { return status::kConversionNotSupported; }

DWORD CIOPoint::ConvertFromRaw(const void*, void*) { return status::kConversionNotSupported; }

// Drops the sizes and dispatches virtually, so a unit that overrides only the unbounded form is
// still reached.
DWORD CIOPoint::ConvertToRawBounded(void* raw, DWORD, const void* callerData, DWORD) {
    return ConvertToRaw(raw, callerData);
}

DWORD CIOPoint::ConvertFromRawBounded(const void* raw, DWORD, void* callerBuffer, DWORD) {
    return ConvertFromRaw(raw, callerBuffer);
}

DWORD CanDestroyIOPoint(CWZObject& object) {
    // The kind must be checked before the static_cast below, which does no checking of its own.
    if (object.Kind() != ObjectKind::IOPoint) {
        return status::kInvalidItem;
    }
    auto& point = static_cast<CIOPoint&>(object);
    // Tested before the pending count, so a configured point with unfinished tasks reports
    // kTagNotDestroyable, not kItemInUse.
    if (!point.IsMadeByCreateIOPoint()) {
        return status::kTagNotDestroyable;
    }
    return point.PendingCount() != 0 ? status::kItemInUse : status::kSuccess;
}

DWORD DestroyIOPointHandle(DWORD handle) {
    return CWZObjectMgr::Global().LookupAndDestroy(handle, CanDestroyIOPoint);
}

namespace {

// Resolves the point and the completion of ReadA, WriteA and Advise as counted references, runs create with
// them and stores the new task's id.
template <class Create>
DWORD StartTask(DWORD point, DWORD completion, DWORD* taskId, Create&& create) {
    // Resolved first, so two bad handles yield kInvalidItem. Both references live until the
    // function returns, which keeps the raw completion pointer valid while create runs.
    WZRef<CIOPoint> item = CWZObjectMgr::Global().LookupAs<CIOPoint>(point);
    if (!item) {
        return status::kInvalidItem;
    }
    WZRef<CCompletion> target = CWZObjectMgr::Global().LookupAs<CCompletion>(completion);
    if (!target) {
        return status::kInvalidCompletion;
    }
    // An exception from create passes straight through, leaving taskId unwritten.
    CTask* task = create(*item, target.get());
    if (taskId != nullptr) {
        *taskId = task->TaskId();
    }
    return status::kSuccess;
}

}  // namespace

DWORD StartRead(DWORD point, void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* taskId) {
    // Capturing by reference is sound because StartTask runs the lambda before it returns and does
    // not keep it.
    return StartTask(point, completion, taskId, [&](CIOPoint& item, CCompletion* target) {
        return item.Read(buffer, size, target, userData);
    });
}

DWORD StartWrite(DWORD point, const void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* taskId) {
    return StartTask(point, completion, taskId, [&](CIOPoint& item, CCompletion* target) {
        return item.Write(buffer, size, target, userData);
    });
}

DWORD StartAdvise(DWORD point, DWORD rate, BOOL onChange, void* buffer, DWORD size, DWORD completion,
                  DWORD userData, DWORD* taskId) {
    return StartTask(point, completion, taskId, [&](CIOPoint& item, CCompletion* target) {
        return item.Advise(rate, onChange, buffer, size, target, userData);
    });
}

}  // namespace qy
