// How a Torwick device merges due advises into one byte read (CTorwickDevice::PrepareTask).
#include <mutex>

#include "framework/base/due_time.h"
#include "framework/tasks/advise_task.h"
#include "framework/managers/comm_mgr.h"
#include "framework/base/status_error.h"
#include "platform/com/oleauto.h"
#include "servers/serial/torwick/torwick_batch_read_task.h"
#include "servers/serial/torwick/torwick_device.h"
#include "servers/serial/torwick/torwick_io_point.h"

namespace qy::torwick {
namespace {

// The Torwick item of an advise, or null for any other task.
CTorwickIOPoint* AdvisedItem(CTask* task) {
    return dynamic_cast<CAdviseTask*>(task) != nullptr ? dynamic_cast<CTorwickIOPoint*>(task->Item()) : nullptr;
}

UnitSpan SpanOf(const CTorwickIOPoint& item) { return {item.ParsedItem().start, item.ParsedItem().end}; }

}  // namespace

CTask* CTorwickDevice::PrepareTask(CTask* picked) {
    const CTorwickIOPoint* first = AdvisedItem(picked);
    if (first == nullptr || GetCommMgr() == nullptr) {
        return picked;
    }
    UnitSpan span = SpanOf(*first);
    BatchMembers members;
    {
        // Only an advise that starts within a span's reach of the picked span, on either side, can join it.
        std::lock_guard guard(TaskListLock());
        TaskList().OfferDue(0, span.end - kMaxSpanUnits, span.start + kMaxSpanUnits,
                            [&](CTask* candidate) { return candidate != picked && Joins(candidate, span, members); });
    }
    if (members.Empty()) {
        return picked;
    }
    if (CTask* batch = BuildBatch(picked, span, members)) {
        return batch;
    }
    members.PutBack(*this);
    return picked;
}

std::optional<BatchPlace> CTorwickDevice::BatchPlaceOf(CTask* task) {
    const CTorwickIOPoint* item = AdvisedItem(task);
    if (item == nullptr) {
        return std::nullopt;
    }
    return BatchPlace{0, SpanOf(*item).start};
}

bool CTorwickDevice::Joins(CTask* candidate, UnitSpan& span, BatchMembers& members) {
    const CTorwickIOPoint* item = AdvisedItem(candidate);
    if (item == nullptr || candidate->IsFinished() || !IsDue(candidate->GetTimeToDue())) {
        return false;
    }
    UnitSpan widened = span;
    if (!WidenSpan(widened, SpanOf(*item)) || !members.Take(candidate, *GetCommMgr())) {
        return false;
    }
    span = widened;
    return true;
}

CTask* CTorwickDevice::BuildBatch(CTask* picked, UnitSpan span, BatchMembers& members) {
    return AssembleBatchRead(picked, members, [&](CIOPoint*& item, CBatchReadTask*& batch) {
        // A span that runs from one window into the next gives a byte item beyond its window's top, which
        // is refused: the members are then read alone.
        item = NewObject<CTorwickIOPoint>(GetName(), ByteItemText(static_cast<WORD>(span.start)), SpanBytes(span),
                                          VARTYPE{VT_UI1});
        batch = NewObject<CTorwickBatchReadTask>(item);
    });
}

}  // namespace qy::torwick
