/*
 * Turns an S5 item text into transfers on the serial line and into value conversions. Setup admits
 * the text once, and the later methods rely on that when they parse it again. DoRead and DoWrite
 * each wrap their exchange in a lambda and pass it to Transfer, which prepares the port, runs the
 * exchange and settles the result against the failure count that the device's items share.
 * Exchanges work on private copies of the slot, so the task lock taken by the helpers here is not
 * held during serial traffic.
 */
#include "servers/serial/quarnel/s5_io_point.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/config_load.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/tasks/task.h"
#include "servers/kit/serial_transport.h"
#include "servers/serial/quarnel/protocol/s5_as511.h"
#include "servers/serial/quarnel/protocol/s5_convert.h"
#include "servers/serial/quarnel/protocol/s5_rk512.h"
#include "servers/serial/quarnel/s5_device.h"

namespace qy::quarnel {
namespace {

using kit::kQualityBad;
using kit::kQualityGood;

// Relies on the procedure constants being consecutive. Setup and Transfer both ask here, so an
// item that Setup let through under the fallback rules is still stopped before an exchange.
bool KnownProcedure(int protocol) { return protocol >= s5::kProcedure3964 && protocol <= s5::kProcedureAS511; }

s5::TelegramHeader HeaderFor(std::uint8_t command, const s5::S5Address& a, std::uint64_t units) {
    const bool block = s5::IsBlockArea(a.area);
    // The header's two address bytes are block and word for a block area; for other areas they are
    // the number's high and low byte, so 300 is sent as 1 and 44.
    const auto high = static_cast<std::uint8_t>(block ? a.block : a.number >> 8);
    const auto low = static_cast<std::uint8_t>(block ? a.word : a.number & 0xFF);
    // A count beyond the 16-bit field asks for less than the item holds: the reply's length then differs from
    // the item's and the read is refused.
    return s5::BuildTelegramHeader(command, s5::AreaLetter(a.area), high, low, static_cast<std::uint16_t>(units));
}

// AS511 is given its length in bytes, unlike the telegram header, which counts address units. The
// first field tells a data block from the other areas.
s5::MemoryTarget TargetOf(const s5::S5Address& a, std::uint64_t bytes) {
    return {a.area == s5::kDB, a.block, a.word, a.number, bytes};
}

// The task's slot data as the worker sees it (an owned slot: the older revision's one buffer per task).
std::vector<std::uint8_t> SlotCopy(CTask& task) {
    // The lock covers just the copy; the worker then uses its own bytes while another thread may
    // take the task. A slot without a buffer gives an empty vector.
    std::lock_guard guard(task);
    const ResultSlot& slot = task.WriteSlot();
    return slot.data != nullptr ? std::vector<std::uint8_t>(slot.data, slot.data + slot.size)
                                : std::vector<std::uint8_t>{};
}

void StoreGood(CTask& task, const std::vector<std::uint8_t>& data) {
    std::lock_guard guard(task);
    ResultSlot& slot = task.WriteSlot();
    // The smaller size bounds the copy, so a result longer than the slot is cut and a shorter one
    // leaves the slot's tail unchanged.
    if (slot.data != nullptr) std::memcpy(slot.data, data.data(), std::min<std::size_t>(slot.size, data.size()));
    slot.quality = kQualityGood;
}

}  // namespace

CSiemensIOPoint::CSiemensIOPoint(const ItemRow& row) : CUnitIOPoint(FieldsOf(row)) { Setup(); }

CSiemensIOPoint::CSiemensIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CUnitIOPoint(device, item, count, type) {
    // Must come before Setup, which refuses an empty text.
    itemAddress_ = item;
    Setup();
}

CSiemensIOPoint::~CSiemensIOPoint() = default;

// The order matters: the text is upper-cased before it is checked, and the device is needed first
// because its procedure decides which check applies. Access comes last, since it is derived from a
// text that must already have passed.
void CSiemensIOPoint::Setup() {
    if (itemAddress_.empty()) {
        ThrowStatus(status::kInvalidItemDefinition);
    }
    itemAddress_ = s5::UpperCase(itemAddress_);
    const CSiemensDevice* device = Device();
    if (device == nullptr) {
        ThrowStatus(status::kInvalidItemDefinition);
    }
    // A device whose Protocol names no procedure keeps its items (each of their transfers reports 32837);
    // their texts are checked by the rules every procedure shares.
    const int procedure = KnownProcedure(device->Protocol()) ? device->Protocol() : s5::kProcedure3964;
    if (!s5::CheckSiemensItem(itemAddress_, procedure)) {
        ThrowStatus(status::kInvalidItemDefinition);
    }
    access_ = s5::AreaAccess(Parsed().area);
}

// The parse result is not looked at, because Setup has already refused texts that fail the item
// check. Code that changes itemAddress_ later would have to check it again.
s5::S5Address CSiemensIOPoint::Parsed() const {
    s5::S5Address address;
    s5::ParseSiemensAddress(itemAddress_, address);
    return address;
}

CSiemensDevice* CSiemensIOPoint::Device() const { return dynamic_cast<CSiemensDevice*>(GetDevice()); }

// The unit depends on the procedure as well as the area, so the same item text can cover a
// different number of units on another device.
DWORD CSiemensIOPoint::GetUnitSize() const {
    const CSiemensDevice* device = Device();
    return s5::UnitSize(Parsed().area, device != nullptr ? device->Protocol() : s5::kProcedure3964);
}

// Four bytes in 2-byte units make 2 units. The division rounds down, and a unit size of 0 gives 0
// units instead of a division by zero.
std::uint64_t CSiemensIOPoint::GetUnitCount() const {
    const DWORD unit = GetUnitSize();
    return unit == 0 ? 0 : GetByteSize() / unit;
}

template <class Exchange>
DWORD CSiemensIOPoint::Transfer(CCommMgr* manager, CTask* task, Exchange&& exchange) {
    auto* serial = dynamic_cast<CCommRS232Mgr*>(manager);
    CSiemensDevice* device = Device();
    if (serial == nullptr || device == nullptr) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kDeviceOffline;
    }
    // Devices that share the port share its wait: each sets its own before its transfer.
    serial->SetTimeout(device->SavedTimeout());
    // Drops bytes left over from earlier traffic, which the procedure would otherwise take for the
    // start of this reply.
    serial->Purge(PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (!KnownProcedure(device->Protocol())) {
        return status::kNotImplemented;
    }
    // Every byte waits up to the device's saved wait time-out afresh (set above, before the purge).
    kit::SerialTransport line(*serial, kit::ReplyDeadline::PerRead());
    const DWORD result = exchange(line, *device);
    // A failed exchange can stop in the middle of a telegram; purging keeps its remaining bytes
    // out of the next transfer on this port, which may be another device's.
    if (result != status::kSuccess) {
        line.Purge();
    }
    // A negative Retry counts as 0. With a Retry of 2, the third failed transfer in a row is the
    // one reported as 32827.
    return Settle(*task, result, device->Failures(), static_cast<DWORD>(std::max(device->GetRetry(), 0)));
}

DWORD CSiemensIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    const s5::S5Address address = Parsed();
    return Transfer(manager, task, [&](s5::S5Line& line, CSiemensDevice& device) {
        // The exchange fills this copy, and only StoreGood writes it back, so a failed read leaves
        // the slot's bytes as they were.
        std::vector<std::uint8_t> data = SlotCopy(*task);
        const int procedure = device.Protocol();
        const DWORD result = procedure == s5::kProcedureAS511
                                 ? s5::As511Read(line, device.BlockCache(), TargetOf(address, GetByteSize()), data)
                                 : s5::FetchTelegram(line, procedure == s5::kProcedure3964R,
                                                     HeaderFor(s5::kFetch, address, GetUnitCount()), data);
        if (result == status::kSuccess) StoreGood(*task, data);
        return result;
    });
}

DWORD CSiemensIOPoint::DoWrite(CCommMgr* manager, CTask* task) {
    if (access_ == s5::kAccessReadOnly) {
        task->SetWriteSlotQuality(kQualityBad);
        return status::kItemReadOnly;
    }
    const s5::S5Address address = Parsed();
    // Copied before the port is touched, so a slot that is too short is refused without any serial
    // traffic or effect on the failure count.
    const std::vector<std::uint8_t> data = SlotCopy(*task);
    const std::uint64_t bytes = GetByteSize();
    if (data.size() < bytes) {
        // The caller's type holds fewer bytes than the item's format needs: there is nothing whole to send.
        task->SetWriteSlotQuality(kQualityBad);
        return status::kConversionNotSupported;
    }
    // The slot may be larger than the item: with 4 bytes in the slot and a 2-byte item, only the
    // first 2 are sent.
    const std::span<const std::uint8_t> wire(data.data(), static_cast<std::size_t>(bytes));
    const DWORD result = Transfer(manager, task, [&](s5::S5Line& line, CSiemensDevice& device) {
        const int procedure = device.Protocol();
        if (procedure == s5::kProcedureAS511) {
            return s5::As511Write(line, device.BlockCache(), TargetOf(address, bytes), wire);
        }
        return s5::SendTelegram(line, procedure == s5::kProcedure3964R, HeaderFor(s5::kSend, address, GetUnitCount()),
                                wire);
    });
    // A read gets its good quality in StoreGood; a write has no data to store, so it is marked
    // here.
    if (result == status::kSuccess) {
        task->SetWriteSlotQuality(kQualityGood);
    }
    return result;
}

// Equal pointers mean there is no separate target, and the bytes stay as they are. Otherwise both
// spans are limited to DataSize, so both buffers must hold at least that many bytes.
DWORD CSiemensIOPoint::ConvertToRaw(void* raw, const void* callerData) {
    if (raw == callerData) {
        return status::kSuccess;
    }
    const std::size_t size = DataSize();
    const bool converted =
        s5::CallerToWire(Parsed().format, elementCount_,
                         std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(callerData), size),
                         std::span<std::uint8_t>(static_cast<std::uint8_t*>(raw), size));
    return converted ? status::kSuccess : status::kConversionFailed;
}

// Unlike ConvertToRaw this reports no conversion failure: WireToCaller's outcome is not examined
// and the status is success.
DWORD CSiemensIOPoint::ConvertFromRaw(const void* raw, void* callerBuffer) {
    if (raw == callerBuffer) {
        return status::kSuccess;
    }
    const std::size_t size = DataSize();
    s5::WireToCaller(Parsed().format, elementCount_,
                     std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(raw), size),
                     std::span<std::uint8_t>(static_cast<std::uint8_t*>(callerBuffer), size));
    return status::kSuccess;
}

}  // namespace qy::quarnel
