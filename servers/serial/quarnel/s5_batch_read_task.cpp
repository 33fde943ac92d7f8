/*
 * Finds where a member's bytes lie within the slot that one merged read filled, from the two start
 * addresses and the batch item's unit size. A member that does not fit whole gets no slice rather
 * than a shortened one.
 */
#include "servers/serial/quarnel/s5_batch_read_task.h"

#include "servers/serial/quarnel/protocol/s5_batch.h"
#include "servers/serial/quarnel/s5_io_point.h"

namespace qy::quarnel {

CSiemensBatchReadTask::CSiemensBatchReadTask(CIOPoint* item) : CBatchReadTask(item, nullptr, item->DataSize()) {}

std::optional<CBatchReadTask::Slice> CSiemensBatchReadTask::SliceOf(CTask* member) {
    const auto* batchItem = dynamic_cast<const CSiemensIOPoint*>(Item());
    const auto* item = dynamic_cast<const CSiemensIOPoint*>(member->Item());
    DWORD offset = 0;
    if (batchItem == nullptr || item == nullptr ||
        !s5::MemberOffset(batchItem->GetStartAddress(), item->GetStartAddress(), batchItem->GetUnitSize(), offset)) {
        return std::nullopt;
    }
    // A size of zero is refused below, and the 64-bit sum keeps a large member from wrapping
    // around past the bound.
    const std::uint64_t bytes = item->GetByteSize();
    // The slot is the batch's own and only this worker writes it.
    if (bytes == 0 || offset + bytes > WriteSlot().size) {
        return std::nullopt;
    }
    return Slice{offset, static_cast<DWORD>(bytes)};
}

}  // namespace qy::quarnel
