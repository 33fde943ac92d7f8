// How an S5 device merges due advises into one read (CSiemensDevice::PrepareTask).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "framework/base/due_time.h"
#include "framework/tasks/advise_task.h"
#include "framework/managers/comm_mgr.h"
#include "servers/serial/quarnel/s5_batch_read_task.h"
#include "servers/serial/quarnel/s5_device.h"
#include "servers/serial/quarnel/s5_io_point.h"

namespace qy::quarnel {
namespace {

// The S5 item of an advise, or null for any other task.
const CSiemensIOPoint* AdvisedItem(CTask* task) {
    return dynamic_cast<CAdviseTask*>(task) != nullptr ? dynamic_cast<const CSiemensIOPoint*>(task->Item()) : nullptr;
}

// Advises of one group may share a read: the same area and format and, for data blocks, the same block
// (start addresses, block x 256 + word, do not tell blocks apart). Each code keeps 24 bits of its own.
std::uint64_t GroupOf(const CSiemensIOPoint& item) {
    const s5::S5Address address = item.Parsed();
    // Outside block areas the block counts as 0, so whatever the parse left there cannot split a
    // group.
    const std::uint64_t block = s5::IsBlockArea(address.area) ? address.block : 0;
    const auto code = [](int value) { return std::uint64_t{static_cast<std::uint32_t>(value) & 0xFFFFFFu}; };
    // Area fills bits 40 to 63, format bits 16 to 39, and the block sits below them. Area 1,
    // format 2, block 10 gives 0x1000002000A.
    return code(address.area) << 40 | code(address.format) << 16 | block;
}

// The range is half open: end is the first unit after the item. Two units from word 4 of block 10
// start at 10 x 256 + 4 = 2564 and give 2564 to 2566.
s5::UnitRange RangeOf(const CSiemensIOPoint& item) {
    const long start = item.GetStartAddress();
    return {start, start + static_cast<long>(item.GetUnitCount())};
}

}  // namespace

// Members are picked under the task-list lock, but the batch is built after that lock is released.
// Until it exists the taken advises belong to no read, so each way out must either return the
// batch or put them back.
CTask* CSiemensDevice::PrepareTask(CTask* picked) {
    const CSiemensIOPoint* first = AdvisedItem(picked);
    if (!Batching() || first == nullptr || GetCommMgr() == nullptr) {
        return picked;
    }
    s5::UnitRange range = RangeOf(*first);
    const long limit = s5::BatchLimit(MaxTransfer(), first->GetUnitSize());
    BatchMembers members;
    {
        // The reach is worked out once, from the picked advise's own range, while range grows as
        // members join. The index therefore only narrows the candidates; Joins makes the decision
        // against the range as it stands.
        const DueRange reach = ReachOf(GroupOf(*first), range.start, range.end, limit);
        std::lock_guard guard(TaskListLock());
        TaskList().OfferDue(reach.group, reach.low, reach.high, [&](CTask* candidate) {
            // The picked task is passed over so that it cannot become a member of its own batch.
            return candidate != picked && Joins(candidate, *first, range, limit, members);
        });
    }
    if (members.Empty()) {
        return picked;
    }
    if (CTask* batch = BuildBatch(picked, *first, range, members)) {
        return batch;
    }
    members.PutBack(*this);
    return picked;
}

// Must use the same GroupOf key and start address as PrepareTask's lookup; if the two differed,
// due advises would be filed where OfferDue does not look for them.
std::optional<BatchPlace> CSiemensDevice::BatchPlaceOf(CTask* task) {
    const CSiemensIOPoint* item = Batching() ? AdvisedItem(task) : nullptr;
    if (item == nullptr) {
        return std::nullopt;
    }
    return BatchPlace{GroupOf(*item), item->GetStartAddress()};
}

bool CSiemensDevice::Joins(CTask* candidate, const CSiemensIOPoint& first, s5::UnitRange& range, long limit,
                           BatchMembers& members) {
    const CSiemensIOPoint* item = AdvisedItem(candidate);
    if (item == nullptr || item->GetDevice() != this || candidate->IsFinished() || !IsDue(candidate->GetTimeToDue())) {
        return false;
    }
    const s5::S5Address ours = first.Parsed();
    const s5::S5Address theirs = item->Parsed();
    // Start addresses of data words are block x 256 + word: only the block itself tells neighbours apart.
    if (theirs.area != ours.area || theirs.format != ours.format ||
        (s5::IsBlockArea(ours.area) && theirs.block != ours.block)) {
        return false;
    }
    // The widening is tried on a copy. Take runs only once the candidate fits, and range changes
    // only once Take has succeeded, so a refused candidate leaves neither a gap in the read nor a
    // task to give back.
    s5::UnitRange widened = range;
    const s5::BatchCandidate joining{
        static_cast<long>(item->GetStartAddress()), static_cast<long>(item->GetUnitCount()),
        static_cast<long>(item->GetElementCount()), static_cast<long>(item->GetUnitSize())};
    if (!s5::JoinRange(widened, joining, limit) || !members.Take(candidate, *GetCommMgr())) {
        return false;
    }
    range = widened;
    return true;
}

CTask* CSiemensDevice::BuildBatch(CTask* picked, const CSiemensIOPoint& first, s5::UnitRange range,
                                  BatchMembers& members) {
    const s5::S5Address address = first.Parsed();
    // Four units over two elements give 2 units per element. The result is 0 when an element is
    // smaller than a unit; such an item is not batched, as the count below divides by this value.
    const long unitsPerElement = static_cast<long>(first.GetUnitCount() / first.GetElementCount());
    if (unitsPerElement <= 0 || range.start < 0 || range.start > 0xFFFF) {
        return nullptr;
    }
    // The check above keeps the start within 16 bits, so this cast loses nothing.
    const auto start = static_cast<std::uint16_t>(range.start);
    std::string text;
    // Both spellings of the start are passed: the plain number, and the block and word it splits
    // into. 2564 gives block 10 and word 4.
    s5::FormatSiemensAddress(text, address.area, address.format, start, static_cast<std::uint8_t>(start / 256),
                             static_cast<std::uint8_t>(start % 256));
    // The range is in units but an item counts elements: 2564 to 2568 at 2 units each is a count
    // of 2.
    const auto count = static_cast<DWORD>((range.end - range.start) / unitsPerElement);
    return AssembleBatchRead(picked, members, [&](CIOPoint*& item, CBatchReadTask*& batch) {
        item = NewObject<CSiemensIOPoint>(GetName(), text, count, first.GetNativeType());
        batch = NewObject<CSiemensBatchReadTask>(item);
    });
}

}  // namespace qy::quarnel
