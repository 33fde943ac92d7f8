#include "servers/serial/torwick/torwick_io_point.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/tasks/task.h"
#include "servers/kit/serial_transport.h"
#include "servers/serial/torwick/protocol/torwick_data.h"
#include "servers/serial/torwick/protocol/torwick_status.h"
#include "servers/serial/torwick/torwick_device.h"

namespace qy::torwick {
namespace {

using kit::kQualityBad;
using kit::kQualityGood;

}  // namespace

CTorwickIOPoint::CTorwickIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) {
    ParseItem();
    requestedType_ = info_.vt;  // a configured item is what its address says, whatever its row says
}

CTorwickIOPoint::CTorwickIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    itemAddress_ = item;
    ParseItem();
}

CTorwickIOPoint::~CTorwickIOPoint() = default;

void CTorwickIOPoint::ParseItem() {
    if (itemAddress_.empty() || dynamic_cast<CTorwickDevice*>(GetDevice()) == nullptr) {
        ThrowStatus(qy::status::kInvalidItemDefinition);
    }
    ThrowIfFailed(ParseTorwickAddress(itemAddress_, elementCount_, info_));
    nativeType_ = info_.vt;
    access_ = info_.access;
    auto* device = static_cast<CTorwickDevice*>(GetDevice());
    readRequest_ = ReadRequest(device->Slave(), info_.start, info_.end);
}

DWORD CTorwickIOPoint::Transact(CCommMgr* manager, CTask* task, const Bytes& request, ReplyReader& reader) {
    auto* serial = dynamic_cast<CCommRS232Mgr*>(manager);
    auto* device = dynamic_cast<CTorwickDevice*>(GetDevice());
    if (serial == nullptr || device == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return qy::status::kGeneralFailure;
    }
    // One deadline for the whole reply from the send: a reply read in pieces (stuffed bytes make its length
    // known only as it arrives) never gets more than the device's time-out in all.
    kit::SerialTransport line(*serial, kit::ReplyDeadline::FromSend(device->GetTimeout()));
    const DWORD result = RunTorwickExchange(line, request, reader, device->Slave());
    if (result != qy::status::kSuccess) {
        // What is left of a refused reply must not be read as the head of the next one.
        line.Purge();
    }
    return Settle(*task, result, device->Failures(), device->GetRetryCount());
}

DWORD CTorwickIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    if (info_.byteCount > kMaxReadBytes) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kByteCountInvalid;
    }
    ReplyReader reader(ReplyKind::Read, info_.byteCount);
    if (const DWORD result = Transact(manager, task, readRequest_, reader); result != qy::status::kSuccess) {
        return result;
    }
    const Bytes data = WireToCaller(info_, reader.Data());
    Deliver(*task, data);
    return qy::status::kSuccess;
}

DWORD CTorwickIOPoint::DoWrite(CCommMgr* manager, CTask* task) {
    if (info_.access == kAccessReadOnly) {
        task->SetWriteSlotQuality(kQualityBad);
        task->Stop(qy::status::kItemReadOnly);
        return qy::status::kItemReadOnly;
    }
    if (info_.byteCount > kMaxWriteBytes) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kByteCountInvalid;
    }
    // The frame carries the item's bytes, whatever the size of the caller's type.
    Bytes wire;
    {
        std::lock_guard guard(*task);
        const ResultSlot& slot = task->WriteSlot();
        wire = CallerToWire(info_, std::span<const BYTE>(slot.data, slot.data != nullptr ? slot.size : 0));
    }
    auto* device = dynamic_cast<CTorwickDevice*>(GetDevice());
    const Bytes frame = WriteRequest(device != nullptr ? device->Slave() : 0, info_.start, info_.end, wire);
    ReplyReader reader(ReplyKind::Write, 0);
    const DWORD result = Transact(manager, task, frame, reader);
    if (result == qy::status::kSuccess) {
        task->SetWriteSlotQuality(kQualityGood);
    }
    return result;
}

}  // namespace qy::torwick
