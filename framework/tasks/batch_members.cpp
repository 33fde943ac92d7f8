/*
 * Turns several tasks of one device into the members of one batch, or puts them back when no batch
 * can be built. Gathering walks the device's list under its locks and takes the advises that pass
 * the tests; assembling builds the batch through the unit's callback, joins the picked task first
 * and then the gathered ones in order. A batch read takes its slot during assembly and leaves
 * putting back to the caller on failure, while a batch advise takes none here and its members are
 * put back at once.
 */
#include "framework/tasks/batch_members.h"

#include <algorithm>
#include <mutex>

#include "framework/tasks/advise_task.h"
#include "framework/tasks/batch_advise_task.h"
#include "framework/tasks/batch_read_task.h"
#include "framework/managers/comm_mgr.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/base/status_error.h"

namespace qy {

bool BatchMembers::Take(CTask* task, CCommMgr& manager, Slot slot) {
    const bool takeSlot = slot == Slot::Take;
    // The slot is taken before the task leaves the queue because UndoSlot can reverse it: a task
    // without a free slot is still queued, and one that RemoveTask does not find gets its slot
    // back.
    if (takeSlot && task->NextSlot() != status::kSuccess) {
        return false;
    }
    if (!manager.RemoveTask(task)) {
        if (takeSlot) {
            task->UndoSlot();
        }
        return false;
    }
    members_.push_back(Member{TaskRef(task), task->Queued(), takeSlot});
    return true;
}

void BatchMembers::PutBackOne(Member& member, CDevice& device) {
    CTask* task = member.task.get();
    if (member.tookSlot) {
        task->UndoSlot();
    }
    // Queueing counts a new pass; the pass the member had when it was taken is still counted, so the
    // new one is dropped again once the member is back in the queue (never at 0 in between).
    device.QueueTask(task);
    // Has to follow QueueTask, so that the earlier queued time is the one that remains.
    task->RestoreQueued(member.queued);
    if (auto* batch = dynamic_cast<CBatchAdviseTask*>(task)) {
        batch->ReleaseMembersPass();  // a batch's queue pass is its members'
    } else {
        // A task taken with one pass goes from 1 to 2 in QueueTask and back to 1 here.
        task->ReleasePass();
    }
}

void BatchMembers::PutBack(CDevice& device) {
    for (Member& member : members_) {
        PutBackOne(member, device);
    }
    members_.clear();
}

void BatchMembers::MoveTo(CBatchAdviseTask& batch, CDevice& device) {
    for (Member& member : members_) {
        // The cast also matches a batch advise, which JoinBatch then merges instead of adding as a
        // member.
        if (auto* advise = dynamic_cast<CAdviseTask*>(member.task.get())) {
            JoinBatch(batch, *advise);
        } else {
            PutBackOne(member, device);
        }
    }
    members_.clear();
}

void BatchMembers::MoveTo(CBatchReadTask& batch) {
    for (Member& member : members_) {
        batch.AddMember(member.task.get());
    }
    members_.clear();
}

CBatchReadTask* AssembleBatchRead(CTask* picked, BatchMembers& members, const MakeBatchRead& make) {
    // Both pointers live outside the guarded call, so what make handed out before throwing can
    // still be cleaned up below.
    CIOPoint* item = nullptr;
    CBatchReadTask* batch = nullptr;
    const DWORD built = GuardStatus([&] {
        make(item, batch);
        return batch != nullptr ? batch->NextSlot() : status::kGeneralFailure;
    });
    if (built != status::kSuccess) {
        // The batch is built on the item, so it is abandoned before the item is destroyed.
        if (batch != nullptr) {
            batch->Abandon();
        }
        if (item != nullptr) {
            item->Destroy();
        }
        return nullptr;
    }
    batch->AddMember(picked);
    members.MoveTo(*batch);
    // The lambda gives up picked's lock before the batch's lock is taken, so the two are never
    // held together.
    const CTimeStamp started = [picked] {
        std::lock_guard guard(*picked);
        return picked->WriteSlot().started;
    }();
    std::lock_guard guard(*batch);
    batch->WriteSlot().started = started;
    return batch;
}

void JoinBatch(CBatchAdviseTask& batch, CAdviseTask& task) {
    // A batch advise is an advise too, so this test must come first, or a batch would become a
    // member of another.
    if (auto* smaller = dynamic_cast<CBatchAdviseTask*>(&task)) {
        smaller->HandMembersTo(batch);
    } else {
        batch.AddMember(&task);
    }
}

CAdviseTask* MergeableAdvise(CTask* task) {
    if (auto* batch = dynamic_cast<CBatchAdviseTask*>(task)) {
        return batch->IsStopPending() ? nullptr : batch;
    }
    return GroupableAdvise(task);
}

CAdviseTask* GroupableAdvise(CTask* task) {
    auto* advise = dynamic_cast<CAdviseTask*>(task);
    if (advise == nullptr || dynamic_cast<CBatchAdviseTask*>(task) != nullptr || advise->InBatch() ||
        advise->IsFinished()) {
        return nullptr;
    }
    return advise;
}

DueRange ReachOf(std::uint64_t group, std::int64_t start, std::int64_t end, std::int64_t limit) noexcept {
    // An item at [100, 110) with limit 64 gives low = min(100, 46) = 46 and high = max(110, 164) =
    // 164. An item already longer than the limit, such as [0, 100), keeps its own bounds, 0 and
    // 100.
    return {group, std::min(start, end - limit), std::max(end, start + limit)};
}

namespace {

enum class Offer { Due, Placed };

void Gather(Offer offer, CDevice& device, CriticalSection& listLock, DeviceTaskList& list, CAdviseTask& picked,
            const DueRange& range, BatchMembers& members, const AdviseTest& fits, const AdviseNotice& joined) {
    CCommMgr* manager = device.GetCommMgr();
    if (manager == nullptr) {
        return;
    }
    std::lock_guard deviceLock(device);
    std::lock_guard listGuard(listLock);
    // The result tells the list whether to erase the task, so it is true only once Take has
    // removed it from the queue. Take stands last in the condition because it changes state: a
    // candidate refused by an earlier test is left untouched. Calling joined straight after lets
    // the unit's account include this member before fits judges the next one.
    const auto visit = [&](CTask* task) {
        CAdviseTask* candidate = MergeableAdvise(task);
        // For placed tasks this is true even when candidate is null; the null check in the next
        // condition covers that.
        const bool sameRate = offer == Offer::Placed || (candidate != nullptr && candidate->Rate() == picked.Rate());
        const bool taken = candidate != nullptr && candidate != &picked && sameRate && fits(*candidate) &&
                           members.Take(candidate, *manager, BatchMembers::Slot::Leave);
        if (taken) {
            joined(*candidate);
        }
        return taken;
    };
    if (offer == Offer::Due) {
        list.OfferDue(range.group, range.low, range.high, visit);
    } else {
        list.OfferPlaced(range.group, range.low, range.high, visit);
    }
}

}  // namespace

void GatherDueAdvises(CDevice& device, CriticalSection& listLock, DeviceTaskList& list, CAdviseTask& picked,
                      const DueRange& range, BatchMembers& members, const AdviseTest& fits,
                      const AdviseNotice& joined) {
    Gather(Offer::Due, device, listLock, list, picked, range, members, fits, joined);
}

void GatherPlacedAdvises(CDevice& device, CriticalSection& listLock, DeviceTaskList& list, CAdviseTask& picked,
                         const DueRange& range, BatchMembers& members, const AdviseTest& fits,
                         const AdviseNotice& joined) {
    Gather(Offer::Placed, device, listLock, list, picked, range, members, fits, joined);
}

CBatchAdviseTask* AssembleBatchAdvise(CAdviseTask* picked, BatchMembers& members, CDevice& device,
                                      const MakeBatchAdvise& make) {
    CIOPoint* item = nullptr;
    CBatchAdviseTask* batch = nullptr;
    const DWORD built = GuardStatus([&] {
        make(item, batch);
        return batch != nullptr ? status::kSuccess : status::kGeneralFailure;
    });
    if (built != status::kSuccess) {
        if (item != nullptr) {
            item->Destroy();
        }
        members.PutBack(device);
        return nullptr;
    }
    // When picked is itself a batch, it hands its members over and destroys itself here, so picked
    // must not be used afterwards.
    JoinBatch(*batch, *picked);
    members.MoveTo(*batch, device);
    return batch;
}

}  // namespace qy
