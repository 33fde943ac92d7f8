#include "servers/serial/baskel/hostlink_io_point.h"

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
#include "servers/serial/baskel/hostlink_device.h"
#include "servers/serial/baskel/protocol/hostlink_device_settings.h"
#include "servers/serial/baskel/protocol/hostlink_frames.h"
#include "servers/serial/baskel/protocol/hostlink_status.h"

namespace qy::baskel {

using kit::kQualityBad;
using kit::kQualityGood;

namespace {


DWORD ItemCheckStatus(WORD result) {
    switch (result) {
        case 0: return status::kSuccess;
        case 1: return hostlink::status::kAddressInvalid;
        case 2: return hostlink::status::kBitInvalid;
        case 3: return hostlink::status::kAreaInvalid;
        case 4: return hostlink::status::kTypeNotSupported;
        case 5: return hostlink::status::kCountInvalid;
        case 6: return hostlink::status::kRateInvalid;
        default: return status::kInvalidItemDefinition;
    }
}

}  // namespace

COmronIOPoint::COmronIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { ParseAddress(); }

COmronIOPoint::COmronIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    itemAddress_ = item;
    ParseAddress();
}

COmronIOPoint::COmronIOPoint(Block, const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : COmronIOPoint(device, item, count, type) {
    wholeWord_ = true;
}

COmronIOPoint::~COmronIOPoint() = default;

void COmronIOPoint::ParseAddress() {
    const auto* device = dynamic_cast<const COmronDevice*>(GetDevice());
    if (device == nullptr) {
        ThrowStatus(hostlink::status::kDeviceInvalid);
    }
    unit_ = device->Unit();
    if (itemAddress_.empty()) {
        ThrowStatus(hostlink::status::kNoAddress);
    }
    if (ElementSize(nativeType_) == 0) {
        ThrowStatus(hostlink::status::kTypeNotSupported);
    }
    itemAddress_ = hostlink::UpperCase(itemAddress_);
    const hostlink::ItemFields fields = hostlink::SplitItemAddress(itemAddress_);
    const auto area = hostlink::FindArea(fields.area);
    if (!area) {
        ThrowStatus(hostlink::status::kAreaInvalid);
    }
    const auto kind = hostlink::KindOf(*area, nativeType_);
    if (!kind) {
        ThrowStatus(hostlink::status::kTypeNotSupported);
    }
    // The whole word is checked, not its low 16 bits: DM:65636 is refused, not taken as DM 100.
    if (const DWORD checked = ItemCheckStatus(hostlink::CheckOmronItemSettings(
            fields.word, fields.bit, fields.area, TheVARTYPEMap().NameOf(nativeType_),
            static_cast<long>(std::min<DWORD>(elementCount_, 1u << 30)), static_cast<int>(rate_)));
        checked != status::kSuccess) {
        ThrowStatus(checked);
    }
    area_ = *area;
    kind_ = *kind;
    word_ = fields.word;
    bit_ = static_cast<int>(fields.bit);
    forceMode_ = fields.forceMode;
    readCommand_ = hostlink::ReadCommand(unit_, area_, word_, static_cast<long>(elementCount_));
    writeFrameCount_ = hostlink::WriteFrameCount(kind_, elementCount_);
}

DWORD COmronIOPoint::ConvertFromRaw(const void* raw, void* callerBuffer) {
    const auto* words = static_cast<const BYTE*>(raw);
    auto* out = static_cast<BYTE*>(callerBuffer);
    const DWORD size = DataSize();
    std::memset(out, 0, size);
    for (DWORD at = 0; at + 2 <= size; at += 2) {
        const unsigned word = words[at] | (static_cast<unsigned>(words[at + 1]) << 8);
        out[at] = (word >> bit_) & 1u ? 1 : 0;
    }
    return status::kSuccess;
}

COmronDevice* COmronIOPoint::TransferDevice(CCommMgr* manager, CTask* task) const {
    auto* device = dynamic_cast<COmronDevice*>(GetDevice());
    if (device == nullptr || dynamic_cast<CCommRS232Mgr*>(manager) == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return nullptr;
    }
    return device;
}

// Stores the outcome in the task's slot: quality 3 when done, 1 otherwise; a read's values when done, zeros
// otherwise (a cut reply included: its part of a reply is no value). A write's slot is left as it is: it
// holds the data to send, which for an unbuffered write is the caller's own buffer, and zeroing it on a
// failure would hand a caller that retries with it a write of zeros. A time-out abort repeats the set-up
// next time.
DWORD COmronIOPoint::Finish(CTask* task, COmronDevice& device, const hostlink::Outcome& outcome,
                            const std::uint16_t* values) {
    if (outcome.ending == hostlink::Ending::Aborted && outcome.status == status::kTimeout) {
        device.Initialised() = false;
    }
    std::lock_guard guard(*task);
    ResultSlot& slot = task->WriteSlot();
    const bool done = outcome.ending == hostlink::Ending::Done && outcome.status == status::kSuccess;
    if (values != nullptr) {
        const std::size_t bytes = std::min<std::size_t>(elementCount_ * 2u, slot.size);
        if (done) {
            std::memcpy(slot.data, values, bytes);
        } else {
            std::fill_n(slot.data, bytes, BYTE{0});
        }
    }
    slot.quality = done ? kQualityGood : kQualityBad;
    return outcome.status;
}

DWORD COmronIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    COmronDevice* device = TransferDevice(manager, task);
    if (device == nullptr) {
        return status::kGeneralFailure;
    }
    std::vector<std::uint16_t> values(elementCount_, 0);
    // Every read of a frame's part waits up to the resource's time-out afresh.
    kit::SerialTransport line(static_cast<CCommRS232Mgr&>(*manager), kit::ReplyDeadline::PerRead());
    const hostlink::Outcome prepared = hostlink::Prepare(line, unit_, device->NeedsSetUp());
    if (prepared.status != status::kSuccess) {
        return Finish(task, *device, prepared, values.data());
    }
    device->Initialised() = true;
    const hostlink::Outcome read = hostlink::ReadTransfer(
        line, hostlink::ReadRequest{unit_, area_, kind_, readCommand_, elementCount_, bit_, wholeWord_}, values);
    return Finish(task, *device, read, values.data());
}

DWORD COmronIOPoint::DoWrite(CCommMgr* manager, CTask* task) {
    if (kind_ == hostlink::ItemKind::Bit && area_ == hostlink::Area::DM) {
        return status::kItemReadOnly;
    }
    COmronDevice* device = TransferDevice(manager, task);
    if (device == nullptr) {
        return status::kGeneralFailure;
    }
    std::vector<BYTE> value(std::max<std::size_t>(elementCount_ * 2u, 2), 0);
    TakeWriteData(*task, value);
    // Everything is built before the line is touched, so a refused write sends nothing.
    std::vector<std::string> frames;
    std::string header;
    if (kind_ == hostlink::ItemKind::Bit) {
        const hostlink::BitAction action = hostlink::BitActionOf(value);
        std::string frame = hostlink::BitWriteFrame(unit_, area_, word_, bit_, forceMode_, action);
        if (frame.empty()) {
            // PV has no multiple-point force: no command exists for this write.
            task->SetWriteSlotQuality(kQualityBad);
            return hostlink::status::kNotRecognized;
        }
        header = frame.substr(3, 2);
        frames.push_back(std::move(frame));
    } else {
        std::vector<std::uint16_t> words(elementCount_);
        std::memcpy(words.data(), value.data(), words.size() * 2);
        std::string data;
        if (const DWORD encoded = hostlink::EncodeWriteData(area_, kind_, words, data); encoded != status::kSuccess) {
            task->SetWriteSlotQuality(kQualityBad);
            return encoded;
        }
        frames = hostlink::WriteFrames(unit_, area_, word_, kind_, data);
        header = hostlink::InfoOf(area_).writeHeader;
    }
    // Every read of a frame's part waits up to the resource's time-out afresh.
    kit::SerialTransport line(static_cast<CCommRS232Mgr&>(*manager), kit::ReplyDeadline::PerRead());
    const hostlink::Outcome prepared = hostlink::Prepare(line, unit_, device->NeedsSetUp());
    if (prepared.status != status::kSuccess) {
        return Finish(task, *device, prepared, nullptr);
    }
    device->Initialised() = true;
    return Finish(task, *device, hostlink::WriteTransfer(line, unit_, header, frames), nullptr);
}

}  // namespace qy::baskel
