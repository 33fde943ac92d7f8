#include "servers/serial/kembrel/mitsubishi_io_point.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/config_load.h"
#include "framework/base/status_error.h"
#include "framework/tasks/task.h"
#include "servers/kit/serial_transport.h"
#include "servers/serial/kembrel/mitsubishi_device.h"
#include "servers/serial/kembrel/protocol/mitsubishi_address.h"
#include "servers/serial/kembrel/protocol/mitsubishi_status.h"
#include "servers/serial/kembrel/protocol/mitsubishi_transfer.h"

namespace qy::kembrel {
namespace {

namespace status = mitsubishi::status;

using kit::kQualityBad;
using kit::kQualityGood;

// The common failure exit: the port purged, then the failure settled with the device's count.
DWORD FailTransfer(mitsubishi::MitsubishiLine& line, CKembrelDevice& device, CTask& task, DWORD result) {
    line.Purge();
    return kit::CUnitIOPoint::Settle(task, result, device.Failures(), mitsubishi::FailureCount::kLimit);
}

}  // namespace

CKembrelIOPoint::CKembrelIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { Setup(); }

CKembrelIOPoint::CKembrelIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    itemAddress_ = item;
    Setup();
}

CKembrelIOPoint::~CKembrelIOPoint() = default;

void CKembrelIOPoint::Setup() {
    mitsubishi::MitsubishiAddress parsed;
    ThrowIfFailed(mitsubishi::ParseMitsubishiAddress(itemAddress_, parsed));
    auto* device = dynamic_cast<CKembrelDevice*>(GetDevice());
    if (device == nullptr) {
        ThrowStatus(status::kNoDevice);
    }
    if (device->GetCommMgr() == nullptr) {
        ThrowStatus(status::kNoCommResource);
    }
    mitsubishi::ItemSettings check{parsed.address,
                                   parsed.type,
                                   device->Model(),
                                   static_cast<long>(std::min<DWORD>(elementCount_, 1u << 30)),
                                   rate_,
                                   std::string(mitsubishi::DataTypeName(requestedType_)),
                                   nativeType_};
    ThrowIfFailed(mitsubishi::CheckMitsubishiItemSettings(check, false));
    // Series 0 checks no count: 256 and more would wrap in the two count digits and ask for another reply
    // than the one the item expects ("00" is refused too: a controller may read it as 0 or as 256). The
    // reply buffer of a transfer is sized from this count, so it can never be outgrown.
    if (elementCount_ < 1 || elementCount_ > mitsubishi::kMaxWireCount) {
        ThrowStatus(status::kCountInvalid);
    }
    const mitsubishi::MemoryType& memory = *mitsubishi::FindMemoryType(parsed.type);
    type_ = parsed.type;
    address_ = parsed.address;
    // A configured item keeps its row's access; input relays are read only whatever the row says.
    if (memory.access == mitsubishi::kAccessReadOnly) {
        access_ = mitsubishi::kAccessReadOnly;
    } else if (IsMadeByCreateIOPoint()) {
        access_ = mitsubishi::kAccessReadWrite;
    }
    // Native and requested types are the same for every item of this server (both constructors make them
    // so); the requested one alone sizes the reply and encodes and decodes its values, so the characters
    // the item expects always match the buffer it fills.
    nativeType_ = requestedType_;
    header_ = {device->Station(),
               device->Pc(),
               memory.bits,
               device->Wait(),
               mitsubishi::WireAddress(type_, address_),
               static_cast<long>(elementCount_)};
    dataChars_ = mitsubishi::ValueFormOf(requestedType_).chars * elementCount_;
    readRequest_ = mitsubishi::BuildReadRequest(header_);
    ack_ = mitsubishi::BuildAckFrame(header_.station, header_.pc);
}

CKembrelDevice* CKembrelIOPoint::TransferDevice(CCommMgr* manager, CTask* task) const {
    auto* device = dynamic_cast<CKembrelDevice*>(GetDevice());
    if (device == nullptr || dynamic_cast<CCommRS232Mgr*>(manager) == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return nullptr;
    }
    return device;
}

DWORD CKembrelIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    CKembrelDevice* device = TransferDevice(manager, task);
    if (device == nullptr) {
        return status::kGeneralFailure;
    }
    // Every read (down to a single character) waits up to the device's saved wait time-out afresh.
    kit::SerialTransport line(static_cast<CCommRS232Mgr&>(*manager),
                              kit::ReplyDeadline::PerRead(device->SavedTimeout()));
    std::string data;
    const DWORD result = mitsubishi::ReadTransfer(line, readRequest_, ack_, {header_.station, header_.pc},
                                                  dataChars_, requestedType_ != VT_BOOL, data);
    const std::optional<std::vector<BYTE>> values =
        result == status::kSuccess ? mitsubishi::DecodeData(requestedType_, data) : std::nullopt;
    if (!values) {
        return FailTransfer(line, *device, *task, result != status::kSuccess ? result : status::kTransmissionError);
    }
    device->Failures().Succeeded();
    Deliver(*task, *values);
    return status::kSuccess;
}

DWORD CKembrelIOPoint::DoWrite(CCommMgr* manager, CTask* task) {
    // Input relays are read only. A refused write says nothing about the device: nothing is sent, the
    // port is not purged and no failure is counted.
    if (type_ == 0) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kItemReadOnly;
    }
    CKembrelDevice* device = TransferDevice(manager, task);
    if (device == nullptr) {
        return status::kGeneralFailure;
    }
    std::string data;
    {
        std::lock_guard guard(*task);
        const ResultSlot& slot = task->WriteSlot();
        data = mitsubishi::EncodeData(requestedType_,
                                      std::span<const BYTE>(slot.data, slot.data != nullptr ? slot.size : 0),
                                      elementCount_);
    }
    // Every read (down to a single character) waits up to the device's saved wait time-out afresh.
    kit::SerialTransport line(static_cast<CCommRS232Mgr&>(*manager),
                              kit::ReplyDeadline::PerRead(device->SavedTimeout()));
    const DWORD result = mitsubishi::WriteTransfer(line, mitsubishi::BuildWriteFrame(header_, data),
                                                   {header_.station, header_.pc});
    if (result != status::kSuccess) {
        return FailTransfer(line, *device, *task, result);
    }
    device->Failures().Succeeded();
    task->SetWriteSlotQuality(kQualityGood);
    return status::kSuccess;
}

}  // namespace qy::kembrel
