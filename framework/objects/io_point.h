#pragma once
// CIOPoint: one item, a value or an array of values at one address of one device. A caller names it by
// handle; it turns read, write and advise requests into tasks on its device, and during execution the
// worker asks it to perform the transfer and, where the caller's type differs from the device's, to
// convert the data.
//
// A protocol unit derives its item class from CIOPoint, builds it with NewObject in its NewIOPoint and
// NewIOPointFromRecord hooks, and overrides GetAddress, the transfers (DoRead, DoWrite, CompleteIO) and
// the conversions; never Read, Write or Advise.
//
// Data size: element count x element size of the requested VARTYPE; every result slot of the item's tasks
// has that size (Wenlow's slots are rounded up, slot_alignment.h). Conversion contract: ConvertFromRaw
// reads the slot's raw data (DataSize() bytes) and writes the caller's data; ConvertToRaw reads the caller's
// data and writes the slot (DataSize() bytes). The caller's data is element count x element size of the
// requested VARTYPE, except on Wenlow's items, which hold the PLC data type in the requested VARTYPE and the
// caller's in the native one (CallerDataSize, slot_alignment.h). The framework calls the bounded forms, with
// the size of each side, and always hands buffers that hold the whole data of their side, whatever the
// caller's buffer size (a scratch buffer stands in for a smaller one), never the same buffer as both source
// and destination.
//
// Threads: Read, Write and Advise run in the caller's thread; GetAddress, the transfers and
// ConvertsOnWrite/ConvertsOnRead in the device's worker; ConvertFromRaw in the delivering thread. The
// fields do not change after construction except attribute 1 and the buffer count (atomics: SetAttribute
// may change them while tasks are being built).
#include <atomic>
#include <string>

#include "framework/objects/wz_object.h"
#include "platform/win32/types.h"

class CdbRecordset;

namespace qy {

class CCommMgr;
class CCompletion;
class CDevice;
class CTask;
struct ItemRow;

class CIOPoint : public CWZObject {
public:
    // --- what a unit overrides (see above) ---
    // The item's start address in device memory, in elements (batches place members by it). Base: 0.
    virtual DWORD GetAddress();
    // Create and queue a task through the device. Never overridden.
    virtual CTask* Read(void* buffer, DWORD size, CCompletion* completion, DWORD userData);
    virtual CTask* Write(const void* buffer, DWORD size, CCompletion* completion, DWORD userData);
    virtual CTask* Advise(DWORD rate, BOOL onChange, void* buffer, DWORD size, CCompletion* completion,
                          DWORD userData);
    // The read transfer: fills the task's write slot (at most its size) and sets its quality to 3.
    // Base: quality 3, status 0.
    virtual DWORD DoRead(CCommMgr* manager, CTask* task);
    // The write transfer: sends the task's write slot. Base: 0.
    virtual DWORD DoWrite(CCommMgr* manager, CTask* task);
    // After a transfer that returned 0. Base: quality 3, status 0.
    virtual DWORD CompleteIO(CCommMgr* manager, CTask* task);
    // Base: the native and requested VARTYPEs differ.
    virtual BOOL ConvertsOnWrite();
    virtual BOOL ConvertsOnRead();
    // Base: 32822 (no conversion is known), so a write is never sent and a read never delivered unconverted.
    virtual DWORD ConvertToRaw(void* raw, const void* callerData);
    virtual DWORD ConvertFromRaw(const void* raw, void* callerBuffer);
    // The forms the framework calls, with the size of each side (rawSize: the slot's; callerSize: the
    // caller's data or the scratch standing in for it). A unit whose conversion may write or read more than
    // one side holds overrides these. Base: the forms above.
    virtual DWORD ConvertToRawBounded(void* raw, DWORD rawSize, const void* callerData, DWORD callerSize);
    virtual DWORD ConvertFromRawBounded(const void* raw, DWORD rawSize, void* callerBuffer, DWORD callerSize);

    // --- fields ---
    CDevice* GetDevice() const noexcept { return device_.get(); }
    const std::string& GetItemString() const noexcept { return itemAddress_; }
    VARTYPE GetNativeType() const noexcept { return nativeType_; }
    VARTYPE GetRequestedType() const noexcept { return requestedType_; }
    WORD GetAccess() const noexcept { return static_cast<WORD>(access_); }
    DWORD GetElementCount() const noexcept { return elementCount_; }
    double GetRate() const noexcept { return rate_; }
    // The configured flag as stored: a database TRUE is -1, a created point's TRUE is 1.
    SHORT GetOnChange() const noexcept { return onChange_; }
    bool IsMadeByCreateIOPoint() const noexcept { return madeByCreateIOPoint_ == 1; }
    DWORD GetAttribute1() const noexcept { return attribute1_.load(std::memory_order_relaxed); }
    void SetAttribute1(DWORD value) noexcept { attribute1_.store(value, std::memory_order_relaxed); }
    // Result slots of each task made on the point afterwards.
    DWORD GetBufferCount() const noexcept { return bufferCount_.load(std::memory_order_relaxed); }
    void SetBufferCount(DWORD value) noexcept { bufferCount_.store(value, std::memory_order_relaxed); }
    // Element count x element size of the requested VARTYPE.
    DWORD DataSize() const noexcept;

protected:
    // From CreateIOPoint's arguments (NewIOPoint): the device is looked up in the device tag table and its
    // status thrown when it is not 0 (32812 for a name that is not configured, or the device's own load
    // status). Native and requested type := type; rate 0.0, on change TRUE, access 0, made by CreateIOPoint.
    // The address text is the unit's to parse and keep. Throws 32824 when count x element size does not fit
    // in 32 bits.
    CIOPoint(const std::string& deviceName, const std::string& item, DWORD count, VARTYPE type);
    // The configured form (NewIOPointFromRecord reads these from an item row): the device is looked up as
    // above; made by CreateIOPoint 0.
    struct ConfiguredFields {
        std::string deviceName;
        std::string itemAddress;
        VARTYPE nativeType;
        DWORD elementCount;
        double rate;
        SHORT onChange;
        DWORD access;
    };
    explicit CIOPoint(const ConfiguredFields& fields);
    // The configured fields of an item row, for units that parse the row before building the point.
    static ConfiguredFields FieldsOf(const ItemRow& row);
    // From the current row of the Items recordset (NewIOPointFromRecord), without moving it.
    explicit CIOPoint(CdbRecordset& row);
    // A copy for a unit's CloneIOPoint: every field of source (the made-by-CreateIOPoint flag, the device,
    // attribute 1 and the buffer count as they are now) under a handle of its own. The copy has no tasks.
    // Throws StatusError(32800) when no handle is free.
    CIOPoint(const CIOPoint& source);
    CIOPoint& operator=(const CIOPoint&) = delete;
    ~CIOPoint() override;

    // Units set what their address syntax implies.
    double rate_ = 0.0;
    SHORT onChange_ = 1;
    DWORD madeByCreateIOPoint_ = 1;
    std::string itemAddress_;
    VARTYPE nativeType_;
    VARTYPE requestedType_;
    DWORD access_ = 0;
    DWORD elementCount_;

private:
    void BindDevice(const std::string& deviceName);
    void CheckDataSize() const;

    std::atomic<DWORD> attribute1_{0};
    std::atomic<DWORD> bufferCount_{0};
    WZRef<CDevice> device_;
};

// The check of DestroyIOPoint: 32801 for an object that is no I/O point, 32842 for a configured point,
// 32814 while its tasks are unfinished.
DWORD CanDestroyIOPoint(CWZObject& object);
// DestroyIOPoint's work: 0 for a handle that names nothing, else CanDestroyIOPoint's answer; on 0 the
// point is destroyed.
DWORD DestroyIOPointHandle(DWORD handle);

// The work behind ReadA, WriteA and Advise, without the server-state lock: resolves the point (32801 when
// the handle names no I/O point) and the completion (32802), creates and queues the task through the
// point's device and stores its id. Failures inside (a full handle space 32800, memory) are thrown as
// StatusError or std::bad_alloc for the export to turn into its status. taskId is written only on 0.
DWORD StartRead(DWORD point, void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* taskId);
DWORD StartWrite(DWORD point, const void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* taskId);
DWORD StartAdvise(DWORD point, DWORD rate, BOOL onChange, void* buffer, DWORD size, DWORD completion,
                  DWORD userData, DWORD* taskId);

}  // namespace qy
