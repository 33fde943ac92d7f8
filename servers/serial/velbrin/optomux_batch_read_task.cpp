/*
 * Hands the result of one merged read out to the member tasks, each getting the bytes of its own
 * position. Complete and PutResult are the two ways a batch ends: both run DeliverValues and then
 * Dispose, and PutResult first stores its outcome in the slot, because DeliverValues takes status,
 * quality and times from there. The status of each single value comes from the batch item, where
 * its last read left it.
 */
#include "servers/serial/velbrin/optomux_batch_read_task.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

#include "servers/kit/unit_io_point.h"
#include "servers/serial/velbrin/optomux_io_point.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"

namespace qy::velbrin {
namespace {

using kit::kQualityBad;
constexpr DWORD kValueWidth = 4;  // every type read with a mask stores 4-byte values

bool IsWordRead(std::int32_t moduleType) {
    return moduleType == optomux::module::kDigitalInput || moduleType == optomux::module::kDigitalOutput ||
           moduleType == optomux::module::kDigitalLatch;
}

// Each member starts from a copy of the batch's outcome, so a bad value changes one member's
// status and leaves the others alone.
struct Outcome {
    DWORD status;
    DWORD quality;
    std::vector<BYTE> data;
};

}  // namespace

COptoBatchReadTask::COptoBatchReadTask(COptoIOPoint* item) : CBatchReadTask(item, nullptr, item->DataSize()) {}

void COptoBatchReadTask::DeliverValues(bool copyStarted) {
    // The slot's data are the batch's own and only this worker writes them, so they are read without the
    // lock; its outcome and times are read under it, as a stop may be storing them.
    const ResultSlot& slot = WriteSlot();
    DWORD batchStatus = 0;
    DWORD batchQuality = 0;
    CTimeStamp started;
    CTimeStamp done;
    {
        std::lock_guard guard(*this);
        batchStatus = slot.status;
        batchQuality = slot.quality;
        started = slot.started;
        done = slot.done;
    }
    const auto& batchItem = static_cast<const COptoIOPoint&>(*Item());
    const WORD batchMask = batchItem.PositionMask();
    const std::vector<DWORD>& valueStatuses = batchItem.ValueStatuses();
    for (CTask* member : Members()) {
        const auto& item = static_cast<const COptoIOPoint&>(*member->Item());
        Outcome outcome{batchStatus, batchQuality, std::vector<BYTE>(item.DataSize(), 0)};
        if (IsWordRead(item.ModuleType())) {
            WORD word = 0;
            std::memcpy(&word, slot.data, std::min<std::size_t>(sizeof word, slot.size));
            // Only the member's bit counts: word 0x0028 with mask 0x0008 gives 1, with mask 0x0010
            // it gives 0.
            const WORD value = outcome.status == 0 ? WORD{(word & item.PositionMask()) != 0} : WORD{0};
            std::memcpy(outcome.data.data(), &value, std::min(sizeof value, outcome.data.size()));
        } else if (outcome.status == 0) {
            // Values come from position 15 down: k counts the batch's positions above the member's.
            const unsigned above = static_cast<unsigned>(std::popcount(
                static_cast<unsigned>(batchMask) & ~((static_cast<unsigned>(item.PositionMask()) << 1) - 1)));
            // With batch mask 0x0029 (positions 5, 3 and 0) and a member at position 3, the bits
            // above it are 0x0020, so above is 1 and the value starts at byte 4.
            const std::size_t offset = std::size_t{above} * kValueWidth;
            const DWORD valueStatus = above < valueStatuses.size() ? valueStatuses[above] : 0;
            if (valueStatus != 0) {
                outcome.status = valueStatus;
                outcome.quality = kQualityBad;
            } else if (offset + kValueWidth <= slot.size) {
                std::memcpy(outcome.data.data(), slot.data + offset,
                            std::min<std::size_t>(kValueWidth, outcome.data.size()));
            }
        }
        if (copyStarted) {
            // The guard ends with this block, so PutResult below is not called under it.
            std::lock_guard guard(*member);
            member->WriteSlot().started = started;
        }
        member->PutResult(outcome.status, outcome.quality, outcome.data.data(),
                          static_cast<DWORD>(outcome.data.size()), &done);
    }
}

DWORD COptoBatchReadTask::Complete() {
    DeliverValues(true);
    // Dispose comes last, since DeliverValues still uses the batch item and the slot.
    Dispose();
    return status::kSuccess;
}

DWORD COptoBatchReadTask::PutResult(DWORD status, DWORD quality, const void*, DWORD, const CTimeStamp* done) {
    StoreOutcome(status, quality, done);
    DeliverValues(false);
    Dispose();
    return status::kSuccess;
}

}  // namespace qy::velbrin
