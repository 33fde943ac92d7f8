// How a Host Link device merges due advises into one block read (COmronDevice::PrepareTask).
//
// The framework's batch advise carries the members from cycle to cycle. A batch is placed and offered like
// an advise over its block's words, so a batch and the due advises or batches of its area and rate that fit
// with it are merged into one larger batch (the smaller hand their members over): advises of one rate that
// were first grouped apart, or one that was made later, end up in one read per cycle. A batch dissolves
// when a member is stopped, and its members are grouped afresh when they fall due. Members taken out of the
// queue go back exactly as they were when the block item or the batch cannot be made
// (BatchMembers::PutBack): no in-batch mark stays set and no pending count stays raised, so they are
// advised on their own and their items can be destroyed.
#include <algorithm>
#include <cstdint>

#include "framework/tasks/advise_task.h"
#include "framework/tasks/batch_advise_task.h"
#include "framework/tasks/batch_members.h"
#include "framework/managers/comm_mgr.h"
#include "framework/base/status_error.h"
#include "servers/serial/baskel/hostlink_device.h"
#include "servers/serial/baskel/hostlink_io_point.h"

namespace qy::baskel {
namespace {

// The advise or batch of a Host Link item that may join a batch, or null.
CAdviseTask* Groupable(CTask* task) {
    CAdviseTask* advise = MergeableAdvise(task);
    return advise != nullptr && dynamic_cast<COmronIOPoint*>(advise->Item()) != nullptr ? advise : nullptr;
}

struct Range {
    long low;
    long high;  // one past the last word
};

Range RangeOf(const COmronIOPoint& item) {
    return {item.Word(), item.Word() + static_cast<long>(item.GetElementCount())};
}

// The batch group of an advise of item at rate.
std::uint64_t GroupOf(const COmronIOPoint& item, DWORD rate) {
    return static_cast<std::uint64_t>(item.Area()) << 32 | rate;
}

}  // namespace

std::optional<BatchPlace> COmronDevice::BatchPlaceOf(CTask* task) {
    // What never changes while the task is listed (a batch is placed by its block); whether it is in a
    // batch, finished or stopping is checked when it is offered.
    auto* advise = dynamic_cast<CAdviseTask*>(task);
    auto* item = advise != nullptr ? dynamic_cast<COmronIOPoint*>(advise->Item()) : nullptr;
    if (item == nullptr) {
        return std::nullopt;
    }
    return BatchPlace{GroupOf(*item, advise->Rate()), RangeOf(*item).low};
}

CTask* COmronDevice::PrepareTask(CTask* picked) {
    CAdviseTask* first = Groupable(picked);
    if (first == nullptr || maxTransfer_ < 2 || GetCommMgr() == nullptr) {
        return picked;
    }
    const auto& item = static_cast<COmronIOPoint&>(*first->Item());
    Range range = RangeOf(item);
    BatchMembers taken;
    Range merged = range;
    // Only an advise that starts within the most one read moves of the picked range, on either side, can
    // join it.
    GatherDueAdvises(
        *this, TaskListLock(), TaskList(), *first,
        {GroupOf(item, first->Rate()), range.high - maxTransfer_, range.low + maxTransfer_}, taken,
        [&](CAdviseTask& candidate) {
            const auto* other = dynamic_cast<COmronIOPoint*>(candidate.Item());
            if (other == nullptr || other->Area() != item.Area()) {
                return false;
            }
            const Range theirs = RangeOf(*other);
            merged = {std::min(range.low, theirs.low), std::max(range.high, theirs.high)};
            // Members need not touch: a gap is read along while the whole span fits.
            return merged.high - merged.low <= maxTransfer_;
        },
        [&](CAdviseTask&) { range = merged; });
    if (taken.Empty()) {
        return picked;
    }
    CBatchAdviseTask* batch =
        AssembleBatchAdvise(first, taken, *this, [&](CIOPoint*& block, CBatchAdviseTask*& made) {
            const std::string address =
                std::string(hostlink::InfoOf(item.Area()).prefix) + ":" + std::to_string(range.low);
            block = NewObject<COmronIOPoint>(COmronIOPoint::Block{}, GetName(), address,
                                             static_cast<DWORD>(range.high - range.low), item.GetNativeType());
            made = NewObject<CBatchAdviseTask>(block, first->Rate(), nullptr, 0);
        });
    return batch != nullptr ? batch : picked;
}

}  // namespace qy::baskel
