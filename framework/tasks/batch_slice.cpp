/*
 * Works out which bytes of a batch's slot belong to a member and hands them over together with the
 * batch's outcome.
 */
#include "framework/tasks/batch_slice.h"

#include <cstdint>
#include <mutex>

#include "framework/objects/io_point.h"
#include "framework/base/status_codes.h"
#include "framework/tasks/task.h"
#include "framework/base/vartypes.h"

namespace qy {

std::optional<BatchSlice> SliceWithin(CIOPoint& batchItem, DWORD slotSize, CIOPoint& memberItem) {
    const DWORD memberStart = memberItem.GetAddress();
    const DWORD batchStart = batchItem.GetAddress();
    // Checked before the subtraction, which is unsigned and would wrap to a huge offset.
    if (memberStart < batchStart) {
        return std::nullopt;
    }
    // Computed in 64 bits so that a large distance cannot overflow past the bounds check. With the
    // batch at 100, a member at 103, 2-byte elements and 4 bytes of data, offset is 6 and the
    // slice ends at 10: a 10-byte slot holds it, a 9-byte one does not.
    const std::uint64_t offset = std::uint64_t{memberStart - batchStart} * ElementSize(batchItem.GetRequestedType());
    const std::uint64_t length = memberItem.DataSize();
    if (offset + length > slotSize) {
        return std::nullopt;
    }
    return BatchSlice{static_cast<DWORD>(offset), static_cast<DWORD>(length)};
}

DWORD DeliverPart(CTask& batch, CTask& member, const void* data, DWORD length, bool copyStarted) {
    DWORD status = 0;
    DWORD quality = 0;
    CTimeStamp started;
    CTimeStamp done;
    {
        // The outcome is copied out so that the batch's lock is free before the member's is taken.
        std::lock_guard guard(batch);
        const ResultSlot& slot = batch.WriteSlot();
        status = slot.status;
        quality = slot.quality;
        started = slot.started;
        done = slot.done;
    }
    if (data == nullptr) {
        status = status == status::kSuccess ? status::kInternalError : status;
        quality = 0;
        length = 0;
    }
    if (copyStarted) {
        std::lock_guard guard(member);
        member.WriteSlot().started = started;
    }
    return member.PutResult(status, quality, data, length, &done);
}

}  // namespace qy
