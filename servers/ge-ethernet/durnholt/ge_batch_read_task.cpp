/*
 * Lays the members' slices end to end as they join and later finds each member's part of the
 * reply.
 */
#include "servers/ge-ethernet/durnholt/ge_batch_read_task.h"

#include "servers/ge-ethernet/durnholt/ge_io_point.h"

namespace qy::durnholt {

CGefs90eBatchReadTask::CGefs90eBatchReadTask(CIOPoint* item, DWORD size) : CBatchReadTask(item, nullptr, size) {}

void CGefs90eBatchReadTask::AddMember(CTask* task) {
    const auto* item = dynamic_cast<const CGefs90eIOPoint*>(task->Item());
    const DWORD length = item != nullptr ? item->ByteLength() : 0;
    // Lengths 4, 2 and 8 give offsets 0, 4 and 6. An item of another type gets length 0, which
    // SliceOf refuses.
    slices_[task] = Slice{next_, length};
    next_ += length;
    CBatchReadTask::AddMember(task);
}

std::optional<CGefs90eBatchReadTask::Slice> CGefs90eBatchReadTask::SliceOf(CTask* member) {
    const auto found = slices_.find(member);
    if (found == slices_.end() || found->second.length == 0) return std::nullopt;
    const Slice slice = found->second;
    // Added in 64 bits so that the sum cannot wrap and pass the check.
    if (static_cast<std::uint64_t>(slice.offset) + slice.length > WriteSlot().size) return std::nullopt;
    return slice;
}

}  // namespace qy::durnholt
