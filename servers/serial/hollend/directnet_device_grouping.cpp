// How a DirectNET device groups due advises into one transaction (CDirectNETDevice::PrepareTask).
//
// Members are placed in bytes of controller memory: a bit area's reference is one byte (eight bits), a
// word area's one 16-bit word. An advise's bytes run from its byte position for its byte count, so the span
// that Max Transfer limits, and the group item's byte count, are the bytes the group really reads, and
// every member's data lies at its own byte offset in the group's data. Members share an area, a reference
// run (so no read crosses into references the controller lacks) and a rate.
//
// The framework's batch advise carries the members from cycle to cycle. A batch is placed and offered like
// an advise over its group item's bytes, so a batch and the due advises or batches of its memory and rate
// that fit with it are merged into one larger batch (the smaller hand their members over): advises of one
// rate that were first grouped apart, or one that was made later, end up in one transaction per cycle. A
// batch dissolves when a member is stopped, and its members are grouped afresh when they fall due. Members
// taken out of the queue go back exactly as they were when the group item or the batch cannot be made
// (BatchMembers::PutBack).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "framework/tasks/advise_task.h"
#include "framework/tasks/batch_advise_task.h"
#include "framework/tasks/batch_members.h"
#include "framework/managers/comm_mgr.h"
#include "framework/objects/wz_object.h"
#include "servers/serial/hollend/directnet_device.h"
#include "servers/serial/hollend/directnet_io_point.h"
#include "servers/serial/hollend/protocol/directnet_frames.h"

namespace qy::hollend {
namespace {

// A DirectNET item that may join a group: one whose slice is its own bytes, or a batch's group item.
bool JoinsGroups(const CTask& task, const CDirectNETIOPoint& item) {
    return item.IsGroupable() || (item.IsGroupItem() && dynamic_cast<const CBatchAdviseTask*>(&task) != nullptr);
}

// The advise or batch of a DirectNET item that may join a group, or null.
CAdviseTask* Groupable(CTask* task) {
    CAdviseTask* advise = MergeableAdvise(task);
    const auto* item = advise != nullptr ? dynamic_cast<CDirectNETIOPoint*>(advise->Item()) : nullptr;
    return item != nullptr && JoinsGroups(*advise, *item) ? advise : nullptr;
}

struct Span {
    std::uint32_t low;
    std::uint32_t high;  // one past the last byte
};

// A word area's bytes come in whole words.
Span SpanOf(const CDirectNETIOPoint& item) {
    const std::uint32_t low = item.Layout().BytePosition();
    const auto unit = static_cast<std::uint32_t>(item.Layout().reference.BytesPerReference());
    const std::uint32_t high = low + (item.Layout().byteCount + unit - 1) / unit * unit;
    return {low, high};
}

// The batch group of an advise of item at rate: its area, reference type and run, and the rate. Two items of
// one group may still differ (a hash can collide); the join checks SameMemory.
std::uint64_t GroupOf(const CDirectNETIOPoint& item, DWORD rate) {
    const auto& layout = item.Layout();
    const std::uint64_t memory = std::hash<std::string>{}(layout.area) * 31 +
                                 static_cast<unsigned char>(layout.reference.type) * 65536u +
                                 layout.reference.run.first;
    return memory * 1'000'003u ^ rate;
}

bool SameMemory(const CDirectNETIOPoint& a, const CDirectNETIOPoint& b) {
    return a.Layout().area == b.Layout().area && a.Layout().reference.type == b.Layout().reference.type &&
           a.Layout().reference.run.first == b.Layout().reference.run.first;
}

}  // namespace

std::optional<BatchPlace> CDirectNETDevice::BatchPlaceOf(CTask* task) {
    // What never changes while the task is listed (a batch is placed by its group item); whether it is in
    // a batch, finished or stopping is checked when it is offered.
    auto* advise = dynamic_cast<CAdviseTask*>(task);
    auto* item = advise != nullptr ? dynamic_cast<CDirectNETIOPoint*>(advise->Item()) : nullptr;
    if (item == nullptr || !JoinsGroups(*task, *item)) {
        return std::nullopt;
    }
    return BatchPlace{GroupOf(*item, advise->Rate()), SpanOf(*item).low};
}

CTask* CDirectNETDevice::PrepareTask(CTask* picked) {
    CAdviseTask* first = Groupable(picked);
    if (first == nullptr || settings_.maxTransfer < 2 || GetCommMgr() == nullptr) {
        return picked;
    }
    // A header carries at most 0xFFFF bytes, whatever Max Transfer says.
    const auto limit = static_cast<std::uint32_t>(std::min<long>(settings_.maxTransfer, dnet::kMaxTransferBytes));
    const auto& item = static_cast<CDirectNETIOPoint&>(*first->Item());
    Span span = SpanOf(item);
    if (span.high - span.low > limit) {
        return picked;
    }
    BatchMembers taken;
    Span merged = span;
    // Only an advise that starts within the most one read moves of the picked span, on either side, can join.
    GatherDueAdvises(
        *this, TaskListLock(), TaskList(), *first,
        {GroupOf(item, first->Rate()), std::int64_t{span.high} - limit, std::int64_t{span.low} + limit}, taken,
        [&](CAdviseTask& candidate) {
            const auto* other = dynamic_cast<CDirectNETIOPoint*>(candidate.Item());
            if (other == nullptr || !JoinsGroups(candidate, *other) || !SameMemory(item, *other)) {
                return false;
            }
            const Span theirs = SpanOf(*other);
            merged = {std::min(span.low, theirs.low), std::max(span.high, theirs.high)};
            // Members need not touch: a gap within the run is read along while the whole span fits.
            return merged.high - merged.low <= limit;
        },
        [&](CAdviseTask&) { span = merged; });
    if (taken.Empty()) {
        return picked;
    }
    CBatchAdviseTask* batch =
        AssembleBatchAdvise(first, taken, *this, [&](CIOPoint*& group, CBatchAdviseTask*& made) {
            group = NewObject<CDirectNETIOPoint>(CDirectNETIOPoint::Group{}, item, span.low, span.high - span.low);
            made = NewObject<CBatchAdviseTask>(group, first->Rate(), nullptr, 0);
        });
    return batch != nullptr ? batch : picked;
}

}  // namespace qy::hollend
