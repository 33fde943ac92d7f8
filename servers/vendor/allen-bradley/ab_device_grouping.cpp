// How an Allen-Bradley device groups advises (CABDevice::PrepareTask).
//
// With grouping on (the device's settings value present), advises of one data-table file (B, D, F, N, I or
// O; never A: characters), one PLC data type and one rate are read as one block: the picked advise leads,
// and every advise (or batch) that ExtendBlock lets widen the block joins it, in list order: a due one at
// any rate, one not yet due only at a rate of at most a second (it is read early by less than a second;
// a slower one would be read early by up to its whole period, and waits for its own time) and with a slot
// free for the early read. The block item is defined in the library like any item; a block that cannot be
// defined leaves the leader alone and the others queued as they were. The framework's batch advise carries
// the members from cycle to cycle; it dissolves when a member stops, and its members wait to be grouped again.
//
// The waiting count (the device's count of advises waiting to be grouped, the framework's counted advises)
// holds a new advise from its first queueing until it is picked, and a batch from its building until it is
// picked again (its one more chance to widen); the manager starts fewer transactions on the device while
// advises wait (CABDevice::MayStartTransaction), so that more of them are grouped.
#include <cstdint>
#include <functional>

#include "framework/base/due_time.h"
#include "framework/base/server_state.h"
#include "framework/base/server_hooks.h"
#include "framework/managers/comm_mgr.h"
#include "framework/tasks/advise_task.h"
#include "framework/tasks/batch_members.h"
#include "framework/objects/wz_object.h"
#include "servers/vendor/allen-bradley/ab_batch_advise_task.h"
#include "servers/vendor/allen-bradley/ab_device.h"
#include "servers/vendor/allen-bradley/protocol/ab_block.h"

namespace qy::wenlow {
namespace {

bool GroupedFile(LONG fileType) {
    switch (fileType) {
        case ab::kFileB: case ab::kFileD: case ab::kFileF: case ab::kFileN: case ab::kFileI: case ab::kFileO:
            return true;
        default:
            return false;
    }
}

CABIOPoint* ItemOf(CTask& task) { return dynamic_cast<CABIOPoint*>(task.Item()); }

// The advise's range as a block: a bit item covers its word.
ab::Block BlockOf(const CABIOPoint& item) {
    return {item.Address().element, item.GetElementCount()};
}

// Items of one group may share a block: one file (type and number), one PLC data type, one rate.
std::uint64_t GroupOf(const CABIOPoint& item, DWORD rate) {
    const auto& a = item.Address();
    const std::uint64_t file = (static_cast<std::uint64_t>(a.fileType) << 48) ^
                               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a.fileNumber)) << 16) ^
                               item.PlcDataType();
    return file * 1'000'003u ^ rate;
}

// A candidate not yet due joins only at this rate or faster.
constexpr DWORD kEarlyReadRateMs = 1000;

// Read early, an advise (each member of a batch) must have a slot free now: its last result may still be on
// its way to the client, and a member without a slot would report an overflow for a read it did not need yet.
bool HasSlotsToReadEarly(CAdviseTask& candidate) {
    if (!candidate.HasFreeSlot()) return false;
    auto* batch = dynamic_cast<qy::CBatchAdviseTask*>(&candidate);
    if (batch == nullptr) return true;
    for (const WZRef<CAdviseTask>& member : batch->Members()) {
        if (!member->HasFreeSlot()) return false;
    }
    return true;
}

bool MayJoinAtItsTime(CAdviseTask& candidate, DWORD leaderRate) {
    if (candidate.Rate() != leaderRate) return false;
    if (IsDue(candidate.GetTimeToDue())) return true;
    return candidate.Rate() <= kEarlyReadRateMs && HasSlotsToReadEarly(candidate);
}

bool SameFile(const CABIOPoint& a, const CABIOPoint& b) {
    return a.Address().fileType == b.Address().fileType && a.Address().fileNumber == b.Address().fileNumber &&
           a.PlcDataType() == b.PlcDataType();
}

}  // namespace

void CABDevice::WaitToBeGrouped(CAdviseTask& advise) {
    if (!settings_.grouping || advise.IsFinished()) return;
    {
        std::lock_guard guard(TaskListLock());
        if (!advise.SetCounted(true)) SetActiveAdviseCount(GetActiveAdviseCount() + 1);
    }
    // A stop that came between the check above and the count found nothing counted to lower: the count is
    // taken back here, else the device would keep to one transfer at a time for an advise never grouped.
    if (advise.IsFinished()) NoLongerWaiting(advise);
}

void CABDevice::NoLongerWaiting(CAdviseTask& advise) {
    if (advise.SetCounted(false)) LowerActiveAdviseCount();
}

CTask* CABDevice::QueueTask(CTask* task) {
    // An advise's first queueing (it has run no cycle yet): it waits to be grouped.
    auto* advise = dynamic_cast<CAdviseTask*>(task);
    if (advise != nullptr && settings_.grouping && advise->CycleCount() == 0 && advise->UnitWord() == 0 &&
        dynamic_cast<qy::CBatchAdviseTask*>(task) == nullptr) {
        advise->SetUnitWord(1);  // counted once in its life from its queueing
        WaitToBeGrouped(*advise);
    }
    return CDevice::QueueTask(task);
}

std::optional<BatchPlace> CABDevice::BatchPlaceOf(CTask* task) {
    auto* advise = dynamic_cast<CAdviseTask*>(task);
    CABIOPoint* item = advise != nullptr ? ItemOf(*advise) : nullptr;
    if (!settings_.grouping || item == nullptr || !GroupedFile(item->Address().fileType)) return std::nullopt;
    return BatchPlace{GroupOf(*item, advise->Rate()), item->Address().element};
}

CABIOPoint* CABDevice::MakeBlockItem(const CABIOPoint& leader, LONG first, DWORD count) {
    const ab::ABAddress& a = leader.Address();
    // An I or O file of a PLC-5 has no number: its block address reads like I:-1.12, which the library
    // refuses, and the leader then runs alone.
    const std::string address = ab::FormatABAddress(a.fileType, a.fileNumber, first);
    if (address.empty()) return nullptr;
    CIOPoint* made = nullptr;
    if (hook::NewIOPoint(GetName(), address, count, leader.PlcDataType(), made) != 0) return nullptr;
    return static_cast<CABIOPoint*>(made);
}

CTask* CABDevice::PrepareTask(CTask* picked) {
    if (!settings_.grouping) return picked;
    // Picked, an advise waits no longer, whatever becomes of it (a batch with a stopped member dissolves).
    if (auto* advise = dynamic_cast<CAdviseTask*>(picked)) NoLongerWaiting(*advise);
    CAdviseTask* leader = MergeableAdvise(picked);
    if (leader == nullptr || ServerReleasing() || GetCommMgr() == nullptr) return picked;
    CABIOPoint* item = ItemOf(*leader);
    if (item == nullptr || !GroupedFile(item->Address().fileType)) return picked;
    const DWORD e = ab::PlcElementBytes(item->PlcDataType());
    if (!ab::GroupsElements(settings_.maxBlockSize, e)) return picked;

    ab::Block block = BlockOf(*item);
    ab::Block widened = block;
    const std::int64_t reach = settings_.maxBlockSize / e + settings_.maxGapSize / e;
    BatchMembers taken;
    GatherPlacedAdvises(
        *this, TaskListLock(), TaskList(), *leader,
        {GroupOf(*item, leader->Rate()), std::int64_t{block.first} - reach,
         std::int64_t{block.first} + std::int64_t{block.count} + reach},
        taken,
        [&](CAdviseTask& candidate) {
            const CABIOPoint* other = ItemOf(candidate);
            if (other == nullptr || !SameFile(*item, *other) || !MayJoinAtItsTime(candidate, leader->Rate())) {
                return false;
            }
            widened = block;
            return ab::ExtendBlock(e, settings_.maxBlockSize, settings_.maxGapSize, other->Address().element,
                                   other->GetElementCount(), widened);
        },
        [&](CAdviseTask& member) {
            block = widened;
            NoLongerWaiting(member);
        });
    if (taken.Empty()) return picked;
    qy::CBatchAdviseTask* batch = AssembleBatchAdvise(leader, taken, *this, [&](CIOPoint*& group, qy::CBatchAdviseTask*& made) {
        CABIOPoint* blockItem = MakeBlockItem(*item, block.first, block.count);
        group = blockItem;
        if (blockItem != nullptr) made = NewObject<CBatchAdviseTask>(blockItem, leader->Rate(), nullptr, 0);
    });
    if (batch == nullptr) return picked;
    // One more chance to widen when it is next picked.
    WaitToBeGrouped(*batch);
    return batch;
}

}  // namespace qy::wenlow
