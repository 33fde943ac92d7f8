#pragma once
// BatchMembers: the due tasks a unit's PrepareTask takes out of the queue for a batch, each with what it
// needs to go back exactly as it was when the batch cannot be built: its slot given back, listed and queued
// again with its earlier queued time and pending count, neither finished nor released, so a read put back
// still performs its own transfer later.
//
// Use, in the worker's PrepareTask: under the device's task-list lock Take each candidate and, when Take
// succeeds, erase it from TaskList(); release the lock; build the temporary item and the batch; then either
// MoveTo(batch) or, when that failed, PutBack(device). A BatchMembers that still holds members when it is
// destroyed puts nothing back: call one of the two.
//
// A batch advise (later revision) takes its members' slots itself, in its NextSlot, which the worker calls
// after PrepareTask: its members are taken with Slot::Leave.
//
// Threads: the device's worker only.
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/objects/device_task_list.h"
#include "framework/tasks/task.h"
#include "framework/base/time_base.h"
#include "platform/win32/sync.h"

namespace qy {

class CAdviseTask;
class CBatchAdviseTask;
class CBatchReadTask;
class CCommMgr;
class CDevice;
class CIOPoint;

class BatchMembers {
public:
    enum class Slot { Take, Leave };
    // Takes the member's next slot (unless slot is Leave) and removes it from the manager's queue; its
    // pending count stays as it was queued. False, with the task left as it was, when it has no free slot
    // or is no longer queued.
    bool Take(CTask* task, CCommMgr& manager, Slot slot = Slot::Take);
    // Outside the task-list lock: every member back into the device's list and the manager's queue.
    void PutBack(CDevice& device);
    // Adds every member to the batch in the order taken.
    void MoveTo(CBatchReadTask& batch);
    // The same for a batch advise, whose members are advises (JoinBatch); a member that is not one goes back
    // as PutBack would put it.
    void MoveTo(CBatchAdviseTask& batch, CDevice& device);

    bool Empty() const noexcept { return members_.empty(); }
    std::size_t Size() const noexcept { return members_.size(); }

private:
    struct Member {
        TaskRef task;
        CTimeStamp queued;
        bool tookSlot;
    };
    static void PutBackOne(Member& member, CDevice& device);

    std::vector<Member> members_;
};

// The batch read a unit's PrepareTask returns. make builds the temporary item and a batch read on it (both
// with NewObject) and hands them out through its two arguments; when make throws, or the batch has no slot,
// whatever was made is destroyed and the result is null (the caller then puts the members back). Else picked
// and then the members join the batch, which takes picked's started time: its transfer is picked's.
using MakeBatchRead = std::function<void(CIOPoint*& item, CBatchReadTask*& batch)>;
CBatchReadTask* AssembleBatchRead(CTask* picked, BatchMembers& members, const MakeBatchRead& make);

// An advise that may be grouped into a batch advise: not a batch itself, not in a batch, not finished.
// Null for any other task.
CAdviseTask* GroupableAdvise(CTask* task);
// A groupable advise, or a batch advise without a stop pending, which may be merged into a larger batch.
CAdviseTask* MergeableAdvise(CTask* task);
// task joins batch (later revision, in the worker's PrepareTask, before the batch's first NextSlot): a
// batch advise hands its members over with their passes and destroys itself (HandMembersTo); any other
// advise becomes a member (AddMember).
void JoinBatch(CBatchAdviseTask& batch, CAdviseTask& task);

// Gathers the members of picked's batch advise (later revision), called by the device's PrepareTask with
// its TaskListLock() and TaskList(): under the device's object lock and then the task-list lock, the list
// offers its due tasks placed in group from position low to high (DeviceTaskList::OfferDue, in list order),
// and every mergeable advise (a batch among them, when the unit places batches) other than picked, at
// picked's rate, for which fits says yes, is taken (Slot::Leave) and erased from the list, and joined is
// told. fits and joined run under both locks: they
// may only look at the advise and its item and keep their own account.
using AdviseTest = std::function<bool(CAdviseTask& candidate)>;
using AdviseNotice = std::function<void(CAdviseTask& member)>;
struct DueRange {
    std::uint64_t group = 0;
    std::int64_t low = 0;
    std::int64_t high = 0;
};
// The positions, from low to high, at which a task in group may start and still join a batch that begins as
// the picked item's [start, end) and spans at most limit positions: a member either keeps the batch within
// limit or lies inside it, and the batch only grows, so no task that starts outside can ever join. For
// DeviceTaskList::OfferDue.
DueRange ReachOf(std::uint64_t group, std::int64_t start, std::int64_t end, std::int64_t limit) noexcept;

void GatherDueAdvises(CDevice& device, CriticalSection& listLock, DeviceTaskList& list, CAdviseTask& picked,
                      const DueRange& range, BatchMembers& members, const AdviseTest& fits,
                      const AdviseNotice& joined);
// The same for a unit whose batches take advises ahead of their due time and at rates of their own: every
// mergeable advise placed in the range is offered, due or not (DeviceTaskList::OfferPlaced), and fits alone
// judges its rate.
void GatherPlacedAdvises(CDevice& device, CriticalSection& listLock, DeviceTaskList& list, CAdviseTask& picked,
                         const DueRange& range, BatchMembers& members, const AdviseTest& fits,
                         const AdviseNotice& joined);

// The batch advise a unit's PrepareTask returns (later revision; members taken with Slot::Leave). make
// builds the temporary item and a batch advise on it (both with NewObject) and hands them out through its
// two arguments; when make throws or hands out no batch, whatever was made is destroyed, the members go
// back (PutBack into device) and the result is null (the caller then returns picked on its own). Else
// picked and then the members join the batch (JoinBatch: a batch among them is merged into it).
using MakeBatchAdvise = std::function<void(CIOPoint*& item, CBatchAdviseTask*& batch)>;
CBatchAdviseTask* AssembleBatchAdvise(CAdviseTask* picked, BatchMembers& members, CDevice& device,
                                      const MakeBatchAdvise& make);

}  // namespace qy
