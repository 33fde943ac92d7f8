#include "framework/tasks/batch_advise_task.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "framework/tasks/batch_slice.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/base/status_codes.h"

namespace qy {

CBatchAdviseTask::CBatchAdviseTask(CIOPoint* item, DWORD rate, void* buffer, DWORD size)
    : CAdviseTask(item, rate, buffer, size) {}

bool CBatchAdviseTask::IsStopPending() {
    return IsFinished() || memberStopped_->load(std::memory_order_acquire);
}

void CBatchAdviseTask::AddMember(CAdviseTask* member) {
    member->AddPending();
    Append(member);
}

void CBatchAdviseTask::Append(CAdviseTask* member) {
    member->SetInBatch(true, memberStopped_);
    std::lock_guard guard(*this);
    members_.emplace_back(member);
}

void CBatchAdviseTask::HandMembersTo(CBatchAdviseTask& larger) {
    const WZRef<CBatchAdviseTask> keep(this);
    std::vector<WZRef<CAdviseTask>> moving;
    {
        std::lock_guard guard(*this);
        moving.swap(members_);
    }
    // Each member's stop notice becomes the larger batch's; a member stopped on the way finds it set there
    // (SetInBatch), so the larger batch hands it its final result at once.
    for (const WZRef<CAdviseTask>& member : moving) {
        larger.Append(member.get());
    }
    Dispose();
}

void CBatchAdviseTask::ReleaseMembersPass() {
    for (const WZRef<CAdviseTask>& member : Members()) {
        member->ReleasePass();
    }
}

std::vector<WZRef<CAdviseTask>> CBatchAdviseTask::Members() {
    std::lock_guard guard(*this);
    return members_;
}

void CBatchAdviseTask::SitOut(CAdviseTask* member) {
    std::lock_guard guard(*this);
    sittingOut_.insert(member);
}

std::unordered_set<CAdviseTask*> CBatchAdviseTask::TakeSittingOut() {
    std::lock_guard guard(*this);
    return std::exchange(sittingOut_, {});
}

DWORD CBatchAdviseTask::DeliverSlice(CAdviseTask& member, const ResultSlot& slot) {
    const std::optional<BatchSlice> slice = SliceWithin(*Item(), slot.size, *member.Item());
    return DeliverPart(*this, member, slice ? slot.data + slice->offset : nullptr, slice ? slice->length : 0, true);
}

void CBatchAdviseTask::MayGroupAgain(CAdviseTask&) {}

bool CBatchAdviseTask::HasMembers() {
    std::lock_guard guard(*this);
    return !members_.empty();
}

void CBatchAdviseTask::CountMembersQueued() {
    for (const WZRef<CAdviseTask>& member : Members()) {
        member->AddPending();
        member->StampQueued();
    }
}

void CBatchAdviseTask::TakeOut(CAdviseTask* member) {
    {
        std::lock_guard guard(*this);
        std::erase_if(members_, [&](const WZRef<CAdviseTask>& m) { return m.get() == member; });
        sittingOut_.erase(member);
    }
    member->SetInBatch(false);
}

void CBatchAdviseTask::Dissolve(const std::vector<CAdviseTask*>& slotsTaken, bool cyclePassCounted,
                                bool keepSchedules) {
    std::vector<WZRef<CAdviseTask>> remaining;
    {
        std::lock_guard guard(*this);
        remaining.swap(members_);
    }
    const std::unordered_set<CAdviseTask*> sittingOut = TakeSittingOut();
    const std::unordered_set<CAdviseTask*> tookSlot(slotsTaken.begin(), slotsTaken.end());
    CDevice* device = Item()->GetDevice();
    for (const WZRef<CAdviseTask>& member : remaining) {
        if (tookSlot.contains(member.get())) {
            member->UndoSlot();
        }
        member->SetInBatch(false);
        MayGroupAgain(*member);
        // A member sitting this cycle out gave its pass back through its error cycle already.
        const bool cyclePass = cyclePassCounted && !sittingOut.contains(member.get());
        if (!keepSchedules && cyclePass) {
            member->PassCycle();  // before the queueing reads its due time
        }
        // Queued before its passes go, so its count never touches 0 on the way (a stopped member would
        // otherwise look done before its final result).
        const CTimeStamp queued = member->Queued();
        if (device != nullptr) {
            device->QueueTask(member.get());
        }
        if (keepSchedules) {
            member->RestoreQueued(queued);
        }
        if (cyclePass) {
            member->Release();
        }
        member->Release();
    }
}

void CBatchAdviseTask::Dispose() {
    {
        std::lock_guard guard(*this);
        members_.clear();
        ReleaseItemAndCompletion();
        SetFinished();
    }
    Item()->Destroy();
    Destroy();
}

void CBatchAdviseTask::EndStoppedMember(CAdviseTask* member) {
    TakeOut(member);
    // As the worker ends a stopped task: its slot, its done time, its final result with the stop status.
    if (const DWORD status = member->NextSlot(); status != status::kSuccess) {
        member->CompleteWithError(status);
    } else {
        {
            std::lock_guard guard(*member);
            member->WriteSlot().done.Stamp();
        }
        member->Complete();
    }
    member->Release();  // the pass it kept while in the batch
}

DWORD CBatchAdviseTask::NextSlot() {
    const WZRef<CBatchAdviseTask> keep(this);
    // A stopped member (the batch itself is not) ends here, before the transfer, however far the batch's
    // due time is: the queue hands the batch out as soon as the member's Stop sets the notice. The others
    // go back to their own schedules, which the dissolving keeps.
    bool memberStopped = false;
    if (!IsFinished()) {
        for (const WZRef<CAdviseTask>& member : Members()) {
            if (member->IsFinished()) {
                EndStoppedMember(member.get());
                memberStopped = true;
            }
        }
    }
    if (memberStopped) {
        Dissolve({}, true, true);
        Dispose();
        return status::kBatchPointDestroyed;
    }
    const bool ownSlot = CAdviseTask::NextSlot() == status::kSuccess;
    std::vector<CAdviseTask*> slotsTaken;
    bool memberLeft = false;
    if (ownSlot) {
        for (const WZRef<CAdviseTask>& member : Members()) {
            const DWORD status = member->NextSlot();
            if (status == status::kSuccess) {
                slotsTaken.push_back(member.get());
                continue;
            }
            // No free slot: the member's error cycle reports it and gives this cycle's pass back; the member
            // stays and the others are served.
            SitOut(member.get());
            if (member->CompleteWithError(status) == status::kTaskTerminated) {
                // Stopped meanwhile: that error cycle was its final result.
                TakeOut(member.get());
                member->Release();  // the pass it kept while in the batch
                memberLeft = true;
            }
        }
    }
    if (ownSlot && !memberLeft) {
        return status::kSuccess;
    }
    Dissolve(slotsTaken, true, false);
    Dispose();
    return status::kBatchPointDestroyed;
}

DWORD CBatchAdviseTask::Complete() {
    const WZRef<CBatchAdviseTask> keep(this);
    Schedule();
    // The slot is the batch's own and only the worker writes it, so its data is read without the lock.
    const ResultSlot& slot = WriteSlot();
    bool memberLeft = false;
    const std::unordered_set<CAdviseTask*> sittingOut = TakeSittingOut();
    for (const WZRef<CAdviseTask>& member : Members()) {
        if (sittingOut.contains(member.get())) {
            continue;
        }
        if (DeliverSlice(*member, slot) == status::kTaskTerminated) {
            TakeOut(member.get());
            member->Release();  // the pass it kept while in the batch
            memberLeft = true;
        }
    }
    if (memberLeft) {
        Dissolve({}, false, false);
    }
    if (!HasMembers()) {
        Dispose();
        return status::kTaskTerminated;
    }
    {
        std::lock_guard guard(*this);
        WriteSlot().delivered.Stamp();
    }
    ConsumeSlot();
    ReleasePreviousSlot();
    if (CDevice* device = Item()->GetDevice()) {
        device->QueueTask(this);
    }
    return status::kSuccess;
}

DWORD CBatchAdviseTask::Stop(DWORD status) {
    CAdviseTask::Stop(status);
    for (const WZRef<CAdviseTask>& member : Members()) {
        member->Stop(status);
    }
    return status::kSuccess;
}

}  // namespace qy
