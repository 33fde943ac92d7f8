/*
 * Represents one item as a definition held by the RSLinx library from construction to destruction.
 * Each constructor ends up in Define, which parses the address, settles the caller's and the PLC's
 * data types, sizes the transfer and obtains the definition id. Reads and writes share Transfer,
 * which passes that id and the buffer of the task's transaction to the library. The conversion
 * methods translate between the PLC's layout and the caller's, within the sizes of both buffers.
 */
#include "servers/vendor/allen-bradley/ab_io_point.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "framework/tasks/task.h"
#include "platform/com/dispatch.h"
#include "platform/com/oleauto.h"
#include "servers/vendor/allen-bradley/ab_device.h"
#include "servers/vendor/allen-bradley/protocol/ab_convert.h"
#include "servers/vendor/allen-bradley/protocol/ab_settings.h"
#include "servers/vendor/allen-bradley/protocol/ab_status.h"
#include "servers/vendor/allen-bradley/rslinx_mgr.h"

namespace qy::wenlow {
namespace {

constexpr LONG kOptionColumn = 15;

// The option column as the server compares it: a text, or nothing (VT_EMPTY, VT_NULL or another kind).
std::optional<std::string> OptionText(const VARIANT& value) {
    // Unlike the device's settings text, a null BSTR counts here as no option at all.
    if (value.vt == VT_BSTR && value.bstrVal != nullptr) return BstrToUtf8(value.bstrVal);
    return std::nullopt;
}

}  // namespace

CABIOPoint::CABIOPoint(CdbRecordset& row) : CABIOPoint(ReadItemRow(row), row) {}

CABIOPoint::CABIOPoint(const ItemRow& row, CdbRecordset& record) : CUnitIOPoint(FieldsOf(row)) {
    // Has to come first: the character test below reads the file type and the PLC type that Define
    // sets.
    Define();
    if (IsCharacterItem()) {
        const ComVariant option = record.GetField(kOptionColumn);
        bigEndian_ = ab::BigEndianOption(OptionText(option.get()));
    }
}

CABIOPoint::CABIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    // Define parses this member, so it must be filled before the call.
    itemAddress_ = item;
    Define();
}

CABIOPoint::~CABIOPoint() {
    // The stop hook may have unloaded the library before the item goes, and its functions must not
    // be called after that.
    if (definitionId_ != 0 && Dtl().Loaded()) Dtl().Api().Undefine(definitionId_);
}

CABDevice& CABIOPoint::Device() const {
    auto* device = dynamic_cast<CABDevice*>(GetDevice());
    if (device == nullptr) ThrowStatus(status::kGeneralFailure);
    return *device;
}

// Runs once, from a constructor, and reports every failure by throwing. The library's Define call
// is the last step that can fail, so a throw leaves no definition behind that would need
// releasing.
void CABIOPoint::Define() {
    CABDevice& device = Device();
    address_ = ab::ParseABAddress(device.PlcType(), itemAddress_);
    const VARTYPE plcType = ab::DefaultABVarType(nativeType_, device.PlcType(), address_.fileType);
    // "RAW" has no element size: no slot could be sized to hold what the library would write.
    if (ab::PlcElementBytes(plcType) == 0) ThrowStatus(status::kConversionNotSupported);
    // From here on requestedType_ is the type on the PLC's side and nativeType_ the one the caller
    // sees; conversion is needed when they differ.
    requestedType_ = plcType;
    // An item made without a type takes the one the PLC holds.
    if (nativeType_ == ab::vt::kEmpty) nativeType_ = plcType;
    const DWORD definitionCount = ab::DefinitionCount(elementCount_, plcType);
    // Characters travel two to a 16-bit word.
    const DWORD wordBytes = (plcType == ab::vt::kI1 || plcType == ab::vt::kUI1) ? 2 : ab::PlcElementBytes(plcType);
    // Dividing avoids the overflow that multiplying first could cause: with 2-byte words a count
    // above 2147483647 is refused, where the 32-bit product would wrap to a size far too small.
    // The divisor cannot be zero, because a type without an element size was refused above.
    if (definitionCount > 0xFFFFFFFFu / wordBytes) ThrowStatus(status::kItemTooLarge);
    transferBytes_ = definitionCount * wordBytes;
    definitionText_ = ab::DefinitionText(itemAddress_, elementCount_, plcType, device.GetAddress());
    if (!Dtl().Loaded()) ThrowStatus(status::kInitializationFailed);
    const ab::DtlApi& api = Dtl().Api();
    DWORD available = 0;
    if (const DWORD s = api.DefinitionsAvailable(&available); s != ab::dtl::kSuccess) {
        ThrowStatus(ab::DtlStatusToError(s));
    }
    DWORD id = 0;
    if (const DWORD s = api.Define(&id, definitionText_.c_str()); s != ab::dtl::kSuccess) {
        ThrowStatus(ab::DtlStatusToError(s));
    }
    definitionId_ = id;
}

// Tests the PLC's side and not the caller's, so it holds for an A file read as 8-bit characters
// whatever type the caller asked for. It gives a meaningful answer only after Define.
bool CABIOPoint::IsCharacterItem() const noexcept {
    return address_.fileType == ab::kFileA && (requestedType_ == ab::vt::kI1 || requestedType_ == ab::vt::kUI1);
}

// Gives the element number alone, so items in different files can return the same value.
DWORD CABIOPoint::GetAddress() { return static_cast<DWORD>(address_.element); }

// Starts a read or a write and returns the mapped status of the library call. The completion
// function is handed the transaction's serial to tell which transfer has ended.
DWORD CABIOPoint::Transfer(CCommMgr* manager, CTask* task, bool write) {
    auto* rslinx = dynamic_cast<CRSLINXMgr*>(manager);
    // The manager must already hold a transaction for this task, since the buffer and the serial
    // come from it; without one nothing is sent.
    Transaction* t = rslinx != nullptr ? rslinx->TransactionOf(*task) : nullptr;
    if (t == nullptr) return status::kGeneralFailure;
    // The data must be in the transaction's buffer before the call, because the library is given
    // that buffer to write from.
    if (write) TakeWriteData(*task, t->buffer);
    const ab::DtlApi& api = Dtl().Api();
    const auto call = write ? api.Write : api.Read;
    const DWORD s = call(definitionId_, t->buffer.data(), GetAttribute1(), write ? &DtlWriteCompletion : &DtlReadCompletion,
                         t->serial);
    return ab::DtlStatusToError(s);
}

DWORD CABIOPoint::DoRead(CCommMgr* manager, CTask* task) { return Transfer(manager, task, false); }

DWORD CABIOPoint::DoWrite(CCommMgr* manager, CTask* task) { return Transfer(manager, task, true); }

DWORD CABIOPoint::CompleteIO(CCommMgr*, CTask*) { return status::kSuccess; }

// Equal types still need converting when a character item is big-endian, because the two bytes of
// each word must change places.
BOOL CABIOPoint::ConvertsOnWrite() { return nativeType_ != requestedType_ || (IsCharacterItem() && bigEndian_); }

BOOL CABIOPoint::ConvertsOnRead() { return ConvertsOnWrite(); }

DWORD CABIOPoint::ConvertToRawBounded(void* raw, DWORD rawSize, const void* callerData, DWORD callerSize) {
    // Big-endian characters only have their bytes swapped; the caller's type is not consulted on
    // this path. The last argument gives the direction: false towards the PLC, true from it.
    if (IsCharacterItem() && bigEndian_) {
        ab::SwapCharacterWords(static_cast<const BYTE*>(callerData), callerSize, static_cast<BYTE*>(raw), rawSize,
                               elementCount_, false);
        return status::kSuccess;
    }
    return ab::ConvertElements(nativeType_, static_cast<const BYTE*>(callerData), callerSize, requestedType_,
                               static_cast<BYTE*>(raw), rawSize, elementCount_);
}

DWORD CABIOPoint::ConvertFromRawBounded(const void* raw, DWORD rawSize, void* callerBuffer, DWORD callerSize) {
    if (IsCharacterItem() && bigEndian_) {
        ab::SwapCharacterWords(static_cast<const BYTE*>(raw), rawSize, static_cast<BYTE*>(callerBuffer), callerSize,
                               elementCount_, true);
        return status::kSuccess;
    }
    // The mirror of the write conversion: the PLC's type is now the source and the caller's type
    // the target.
    return ab::ConvertElements(requestedType_, static_cast<const BYTE*>(raw), rawSize, nativeType_,
                               static_cast<BYTE*>(callerBuffer), callerSize, elementCount_);
}

// The unbounded forms are never called with these points (the framework calls the bounded ones); they
// convert within the data sizes of each side.
DWORD CABIOPoint::ConvertToRaw(void* raw, const void* callerData) {
    // The caller passes no size here, so it is worked out from the item: ten elements of a 4-byte
    // native type allow 40 bytes.
    return ConvertToRawBounded(raw, DataSize(), callerData, elementCount_ * static_cast<DWORD>(ab::ElementBytes(nativeType_)));
}

DWORD CABIOPoint::ConvertFromRaw(const void* raw, void* callerBuffer) {
    return ConvertFromRawBounded(raw, DataSize(), callerBuffer,
                                 elementCount_ * static_cast<DWORD>(ab::ElementBytes(nativeType_)));
}

}  // namespace qy::wenlow
