#pragma once
// The part of a unit's I/O point that every unit does alike, whatever carries its requests (a byte
// transport, a vendor library's call, a socket): the slot's quality, the copy of read data into the task's
// slot and of write data out of it, and how a transfer's outcome is settled with the device's failure
// count. A unit supplies only its framing and conversions, and the transfer itself.
//
// The outcome of a transfer: a success clears the device's failures; a failure marks the slot's data bad
// and is counted by the unit's own limit (failure_count.h), except a transfer that a stop cancelled
// (32768), which says nothing about the device: returned as it is, not counted.
//
// Threads: the worker of the device's communication manager, one transfer at a time per resource; the
// slot is touched under the task's lock only.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>

#include "framework/base/status_codes.h"
#include "framework/objects/io_point.h"
#include "framework/tasks/task.h"
#include "servers/kit/failure_count.h"

namespace qy::kit {

// The slot qualities a unit sets: its data bad, or good.
inline constexpr DWORD kQualityBad = 1;
inline constexpr DWORD kQualityGood = 3;

class CUnitIOPoint : public CIOPoint {
public:
    using CIOPoint::CIOPoint;

    // result: the transfer's status. The status to report (see the top of this file); a failure marks the
    // task's slot bad.
    static DWORD Settle(CTask& task, DWORD result, FailureCount& failures, DWORD limit) {
        if (result != status::kSuccess) {
            task.SetWriteSlotQuality(kQualityBad);
        }
        return SettleCount(result, failures, limit);
    }
    // The counting half of Settle alone, for a transfer that has no slot of its own.
    static DWORD SettleCount(DWORD result, FailureCount& failures, DWORD limit) {
        if (result == status::kSuccess) {
            failures.Succeeded();
            return result;
        }
        return result == status::kTaskTerminated ? result : failures.Failed(result, limit);
    }

    // Read data into the task's slot, marked good: at most the slot's size, and what the data do not
    // cover zeroed (a reply may carry fewer bytes than the item's slot holds).
    static void Deliver(CTask& task, std::span<const BYTE> data) {
        std::lock_guard guard(task);
        ResultSlot& slot = task.WriteSlot();
        if (slot.data != nullptr) {
            const std::size_t n = std::min<std::size_t>(data.size(), slot.size);
            if (n != 0) {  // empty data (a failure's cleared slot) may have no address at all
                std::memcpy(slot.data, data.data(), n);
            }
            std::fill(slot.data + n, slot.data + slot.size, BYTE{0});
        }
        slot.quality = kQualityGood;
    }

    // The data a write carries, out of the task's slot: at most out's size, and what the slot does not
    // cover left as it is.
    static void TakeWriteData(CTask& task, std::span<BYTE> out) {
        std::lock_guard guard(task);
        const ResultSlot& slot = task.WriteSlot();
        if (slot.data != nullptr) {
            std::memcpy(out.data(), slot.data, std::min<std::size_t>(out.size(), slot.size));
        }
    }
};

}  // namespace qy::kit
