// How a Mitsubishi device merges due advises into one read (CKembrelDevice::PrepareTask).
//
// The range [start, end) of addresses starts as the picked advise's item and grows by each advise that
// joins; the merged count end - start never exceeds the series' limit for the picked item's data type.
// Only advises on the same memory type join (one memory type has one data type, so their values have one
// size), and gaps between members are read along. Candidates come from the task list's index of due
// advises (DeviceTaskList::OfferDue: grouped by memory type, placed by address), in listing order. The batch item is an ordinary item over the range; the
// framework's batch read hands each member the values from (its address - start) on.
#include <cstdint>
#include <mutex>
#include <optional>

#include "framework/base/due_time.h"
#include "framework/tasks/advise_task.h"
#include "framework/tasks/batch_members.h"
#include "framework/tasks/batch_read_task.h"
#include "framework/managers/comm_mgr.h"
#include "platform/com/oleauto.h"
#include "servers/serial/kembrel/mitsubishi_device.h"
#include "servers/serial/kembrel/mitsubishi_io_point.h"
#include "servers/serial/kembrel/protocol/mitsubishi_address.h"

namespace qy::kembrel {
namespace {

// The Mitsubishi item of an advise, or null for any other task.
CKembrelIOPoint* AdvisedItem(CTask* task) {
    return dynamic_cast<CAdviseTask*>(task) != nullptr ? dynamic_cast<CKembrelIOPoint*>(task->Item()) : nullptr;
}

struct Range {
    long start;
    long end;  // one past the last address
};

// The range once an item over [low, high) joins, or nothing when the merged count would pass limit.
std::optional<Range> Widened(Range range, long low, long high, long limit) {
    if (high > range.end) {
        if (low < range.start) {
            return high - low <= limit ? std::optional<Range>({low, high}) : std::nullopt;
        }
        return high - range.start <= limit ? std::optional<Range>({range.start, high}) : std::nullopt;
    }
    if (low < range.start) {
        return range.end - low <= limit ? std::optional<Range>({low, range.end}) : std::nullopt;
    }
    return range;
}

}  // namespace

std::optional<BatchPlace> CKembrelDevice::BatchPlaceOf(CTask* task) {
    const CKembrelIOPoint* item = Batches() && series_ != mitsubishi::kSeriesOther ? AdvisedItem(task) : nullptr;
    if (item == nullptr) {
        return std::nullopt;
    }
    return BatchPlace{static_cast<std::uint64_t>(item->MemoryType()), item->Address()};
}

CTask* CKembrelDevice::PrepareTask(CTask* picked) {
    const CKembrelIOPoint* first = AdvisedItem(picked);
    if (first == nullptr || !Batches() || series_ == mitsubishi::kSeriesOther || GetCommMgr() == nullptr) {
        return picked;
    }
    const long limit = mitsubishi::MitsubishiMaxCount(series_, first->GetRequestedType());
    const long start = first->Address();
    Range range{start, start + static_cast<long>(first->GetElementCount())};
    BatchMembers members;
    {
        const DueRange reach = ReachOf(static_cast<std::uint64_t>(first->MemoryType()), range.start, range.end, limit);
        std::lock_guard guard(TaskListLock());
        TaskList().OfferDue(reach.group, reach.low, reach.high, [&](CTask* candidate) {
            const CKembrelIOPoint* item = candidate != picked ? AdvisedItem(candidate) : nullptr;
            std::optional<Range> widened;
            if (item != nullptr && item->MemoryType() == first->MemoryType() && !candidate->IsFinished() &&
                IsDue(candidate->GetTimeToDue())) {
                const long low = item->Address();
                widened = Widened(range, low, low + static_cast<long>(item->GetElementCount()), limit);
            }
            if (!widened || !members.Take(candidate, *GetCommMgr())) {
                return false;
            }
            range = *widened;
            return true;
        });
    }
    if (members.Empty()) {
        return picked;
    }
    CTask* batch = AssembleBatchRead(picked, members, [&](CIOPoint*& item, CBatchReadTask*& read) {
        const std::string text = mitsubishi::FormatMitsubishiAddress(first->MemoryType(), range.start);
        item = NewObject<CKembrelIOPoint>(GetName(), text, static_cast<DWORD>(range.end - range.start),
                                          first->GetRequestedType());
        read = NewObject<CBatchReadTask>(item, nullptr, item->DataSize());
    });
    if (batch == nullptr) {
        members.PutBack(*this);
        return picked;
    }
    return batch;
}

}  // namespace qy::kembrel
