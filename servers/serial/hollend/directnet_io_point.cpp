/*
 * Implements a DirectNET item from address text to finished transaction. Construction parses the
 * address into layout_, which holds the prepared requests, the byte count and the bit offset; a
 * group item instead derives its layout from a leader that is already parsed. DoRead and DoWrite
 * then run those requests over the serial manager with the stored retry count and leave the
 * outcome as quality in the task's write slot. For VT_BOOL items ConvertFromRaw later turns the
 * raw bytes into one flag per element.
 */
#include "servers/serial/hollend/directnet_io_point.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/config_load.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/tasks/task.h"
#include "framework/base/vartypes.h"
#include "servers/kit/serial_transport.h"
#include "servers/serial/hollend/directnet_device.h"
#include "servers/serial/hollend/protocol/directnet_status.h"
#include "servers/serial/hollend/protocol/directnet_transfer.h"

namespace qy::hollend {

using kit::kQualityBad;
using kit::kQualityGood;

CDirectNETIOPoint::CDirectNETIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { ParseAddress(); }

CDirectNETIOPoint::CDirectNETIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    // ParseAddress reads itemAddress_, so it has to be set before the call.
    itemAddress_ = item;
    ParseAddress();
}

// Copies the leader's layout and replaces what differs for the span, without parsing again. The
// leader's own construction has already proved the device type, which is why the static_cast below
// suffices. The span must fit 16 bits, since byteCount is that wide.
CDirectNETIOPoint::CDirectNETIOPoint(Group, const CDirectNETIOPoint& leader, std::uint32_t start, std::uint32_t span)
    : CUnitIOPoint(leader.GetDevice()->GetName(), leader.GetItemString(), span, VT_UI1),
      grouped_(true),
      retries_(leader.retries_),
      layout_(leader.layout_) {
    const int perReference = layout_.reference.BytesPerReference();
    // Turns the byte position back into a controller reference, rounding down: with two bytes per
    // reference, start 10 gives reference 5. The start must therefore lie on a reference boundary.
    const auto reference = static_cast<std::uint16_t>(start / static_cast<std::uint32_t>(perReference));
    const long slave = static_cast<const CDirectNETDevice*>(leader.GetDevice())->Slave();
    layout_.workingType = VT_UI1;
    layout_.byteCount = static_cast<std::uint16_t>(span);
    layout_.reference.reference = reference;
    // A negative offset means no bit number; a group carries plain bytes.
    layout_.reference.bitOffset = -1;
    layout_.read = dnet::BuildRequest(static_cast<int>(slave), dnet::Operation::Read, layout_.reference.type,
                                      reference, span);
    layout_.write = dnet::BuildRequest(static_cast<int>(slave), dnet::Operation::Write, layout_.reference.type,
                                       reference, span);
}

CDirectNETIOPoint::~CDirectNETIOPoint() = default;

// Throws instead of returning a status, so a constructor never leaves an item with an unparsed
// layout.
void CDirectNETIOPoint::ParseAddress() {
    const auto* device = dynamic_cast<const CDirectNETDevice*>(GetDevice());
    if (device == nullptr) {
        ThrowStatus(dnet::status::kDeviceInvalid);
    }
    // Copied once here; DoRead and DoWrite use this copy and do not ask the device again.
    retries_ = device->RetryCount();
    const dnet::ItemInput input{device->FamilyCode(), device->Slave(), itemAddress_, nativeType_,
                                ElementSize(nativeType_), elementCount_};
    if (const DWORD parsed = dnet::ParseItem(input, layout_); parsed != status::kSuccess) {
        ThrowStatus(parsed);
    }
    itemAddress_ = layout_.address;
}

// Writes two bytes per element: the low byte is 0 or 1 and the high byte stays 0 from the memset,
// so a true flag reads as 1, not as VARIANT_TRUE (-1). An odd last byte of the buffer also stays
// 0.
DWORD CDirectNETIOPoint::ConvertFromRaw(const void* raw, void* callerBuffer) {
    const auto* bytes = static_cast<const BYTE*>(raw);
    auto* out = static_cast<BYTE*>(callerBuffer);
    const DWORD size = DataSize();
    std::memset(out, 0, size);
    const int offset = layout_.reference.bitOffset;
    for (DWORD element = 0; 2 * element + 1 < size; ++element) {
        // A bit area numbers its bits across the bytes from the item's first bit; a word area has no bit
        // number, and each word's bit 0 is its flag.
        const DWORD bit = offset >= 0 ? static_cast<DWORD>(offset) + element : 16 * element;
        // With offset 3, element 6 is bit 9: byte 1, bit 1. In a word area element 2 is bit 32:
        // byte 4, bit 0.
        out[2 * element] = (bytes[bit / 8] >> (bit % 8)) & 1u;
    }
    return status::kSuccess;
}

// A null manager fails the cast too. DoRead and DoWrite must call this before their static_cast of
// the manager, which checks nothing itself.
const CDirectNETDevice* CDirectNETIOPoint::TransferDevice(CCommMgr* manager) const {
    if (dynamic_cast<CCommRS232Mgr*>(manager) == nullptr) {
        return nullptr;
    }
    return dynamic_cast<const CDirectNETDevice*>(GetDevice());
}

DWORD CDirectNETIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    if (TransferDevice(manager) == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kGeneralFailure;
    }
    // The transfer fills a local buffer, so the task is locked only for the copy and not while
    // waiting on the line, and a failed read leaves the slot's old data in place.
    std::vector<BYTE> value(layout_.byteCount, 0);
    // Every read of an answer or a block waits up to the resource's time-out afresh.
    kit::SerialTransport line(static_cast<CCommRS232Mgr&>(*manager), kit::ReplyDeadline::PerRead());
    const DWORD result = dnet::ReadTransfer(line, layout_.read, retries_, value);
    std::lock_guard guard(*task);
    ResultSlot& slot = task->WriteSlot();
    if (result == status::kSuccess) {
        // The smaller size wins, so an answer longer than the slot is cut and a shorter one leaves
        // the rest of the slot as it was.
        std::memcpy(slot.data, value.data(), std::min<std::size_t>(value.size(), slot.size));
    }
    slot.quality = result == status::kSuccess ? kQualityGood : kQualityBad;
    return result;
}

DWORD CDirectNETIOPoint::DoWrite(CCommMgr* manager, CTask* task) {
    // Tested before the manager and device. Group items pass, because their working type is
    // VT_UI1.
    if (layout_.workingType == VT_BOOL) {
        return dnet::status::kBitNotWritable;  // nothing sent, the slot untouched
    }
    if (TransferDevice(manager) == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kGeneralFailure;
    }
    std::vector<BYTE> value(layout_.byteCount, 0);
    TakeWriteData(*task, value);
    // Every read of an answer or a block waits up to the resource's time-out afresh.
    kit::SerialTransport line(static_cast<CCommRS232Mgr&>(*manager), kit::ReplyDeadline::PerRead());
    const DWORD result = dnet::WriteTransfer(line, layout_.write, retries_, value);
    task->SetWriteSlotQuality(result == status::kSuccess ? kQualityGood : kQualityBad);
    return result;
}

}  // namespace qy::hollend
