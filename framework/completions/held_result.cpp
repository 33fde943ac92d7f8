/*
 * Splits the delivery of a data result in two: the completing thread copies the read slot into a
 * HeldResult and consumes the slot, and the delivering thread later converts those bytes without
 * looking at the slot.
 */
#include "framework/completions/held_result.h"

#include <mutex>

#include "framework/base/status_codes.h"

namespace qy {

HeldResult HoldDataResult(CTask& task) {
    const int index = task.GetReadIndex();
    HeldResult held;
    {
        std::lock_guard guard(task);
        const ResultSlot& slot = task.Slot(index);
        held.status = slot.status;
        held.quality = slot.quality;
        held.done = slot.done;
        if (slot.quality != 0 && slot.data != nullptr) {
            held.data.assign(slot.data, slot.data + slot.size);
        }
    }
    task.ConsumeSlot();
    return held;
}

DeliveredResult TakeHeldResult(CTask& task, const HeldResult& held) {
    DeliveredResult result{held.status, held.done};
    if (held.quality != 0 && !held.data.empty()) {
        const DWORD conversion = task.CopyResultToUser(held.data.data(), static_cast<DWORD>(held.data.size()));
        // A transfer that already failed keeps its own status; the conversion's outcome replaces
        // only a success.
        if (result.status == status::kSuccess) {
            result.status = conversion;
        }
    }
    return result;
}

}  // namespace qy
