/*
 * Builds batches out of a device's due tasks inside PrepareTask, in three variants. Each one
 * collects the other due tasks under the task-list lock, returns the handed-in task unchanged when
 * there are none, and otherwise makes a temporary item over the combined address range and moves
 * the collected tasks into a batch on it. The variants differ in who takes the slots:
 * BatchingDevice takes the batch's slot at once, SlotTakingBatchRead takes its own and its
 * members' in NextSlot, and the advise variant leaves the slots alone. The remaining functions
 * create and register the devices and items.
 */
#include "framework/tests/batching_unit.h"

#include <algorithm>
#include <mutex>

#include "framework/tasks/batch_members.h"
#include "framework/tasks/batch_slice.h"
#include "framework/objects/tag_tables.h"

namespace qy::test {

namespace {
constexpr VARTYPE kVtUi1 = 17;

// Under the device's task-list lock: every due task of list but task that admit accepts is taken out of the
// list and the manager's queue with its slot left to the batch, and [start, end) widens to cover it.
template <class Admit>
void TakeDueOthers(CCommMgr& manager, DeviceTaskList& list, CTask* task, BatchMembers& taken, DWORD& start,
                   DWORD& end, Admit admit) {
    for (auto it = list.begin(); it != list.end();) {
        CTask* candidate = *it;
        // Take comes last because it has an effect: a candidate that fails an earlier test must
        // not be pulled out of the manager's queue.
        if (candidate != task && admit(candidate) && candidate->GetTimeToDue() <= 0 &&
            taken.Take(candidate, manager, BatchMembers::Slot::Leave)) {
            // With [10, 14) so far, a candidate at address 20 with 5 elements widens the range to
            // [10, 25); the gap between them is covered too.
            start = std::min(start, candidate->Item()->GetAddress());
            end = std::max(end, candidate->Item()->GetAddress() + candidate->Item()->GetElementCount());
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

PlacedItem::PlacedItem(const std::string& device, const std::string& name, DWORD address, DWORD count)
    : ScriptedItem(device, name, count, kVtUi1), address_(address) {}

// The handed-in task is never put into taken, only the others are. So a failed build has just
// those to put back, and the handed-in task can be returned to run alone. The list others keeps
// the same members in view for the range and for afterPutBack.
CTask* BatchingDevice::PrepareTask(CTask* task) {
    BatchMembers taken;
    std::vector<CTask*> others;
    {
        std::lock_guard guard(TaskListLock());
        auto& list = TaskList();
        for (auto it = list.begin(); it != list.end();) {
            CTask* candidate = *it;
            if (candidate != task && !candidate->IsFinished() && candidate->GetTimeToDue() <= 0 &&
                taken.Take(candidate, *GetCommMgr())) {
                others.push_back(candidate);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (taken.Empty()) {
        return task;
    }
    // Runs with the task-list lock already released, so the hook may itself use the device's list.
    if (beforeBuild) {
        beforeBuild();
    }
    if (failBuild) {
        taken.PutBack(*this);
        if (afterPutBack) {
            afterPutBack(others);
        }
        return task;
    }
    DWORD start = task->Item()->GetAddress();
    DWORD end = start + task->Item()->GetElementCount();
    for (CTask* member : others) {
        start = std::min(start, member->Item()->GetAddress());
        end = std::max(end, member->Item()->GetAddress() + member->Item()->GetElementCount());
    }
    // Members spanning 10 to 25 give {10, 15}; a forced range replaces both values, even when it
    // leaves members outside.
    const BatchRange range = forcedRange.value_or(BatchRange{start, end - start});
    auto* item = NewObject<PlacedItem>(GetName(), "batch", range.start, range.count);
    item->Script(batchScript);
    auto* batch = NewObject<CBatchReadTask>(item, nullptr, 0);
    // The batch must hold a slot before its start time can be written below.
    batch->NextSlot();
    batch->AddMember(task);
    taken.MoveTo(*batch);
    CTimeStamp started;
    {
        // The batch takes over the handed-in task's start time. It is carried in a local so that
        // the two task locks are held one after the other, never nested.
        std::lock_guard guard(*task);
        started = task->WriteSlot().started;
    }
    {
        std::lock_guard guard(*batch);
        batch->WriteSlot().started = started;
    }
    ++built_;
    return batch;
}

std::vector<DWORD> AdviseBatchingDevice::MadeGroupableAgain() {
    std::lock_guard lock(mutex_);
    return groupableAgain_;
}

namespace {

// A batch read whose NextSlot takes its own slot and then every member's.
class SlotTakingBatchRead : public CBatchReadTask {
public:
    using CBatchReadTask::CBatchReadTask;

    // The batch's own slot comes first: if that fails, no member has been touched yet.
    DWORD NextSlot() override {
        const DWORD own = CBatchReadTask::NextSlot();
        if (own != status::kSuccess) {
            return own;
        }
        // Iterates over a copy, since RemoveMember changes the batch's member list during the
        // loop.
        const std::list<CTask*> members = Members();
        for (CTask* member : members) {
            if (const DWORD status = member->NextSlot(); status != status::kSuccess) {
                // The member leaves the batch before it is completed with its error, and the batch
                // still reports success so that the members left can be read.
                RemoveMember(member);
                member->CompleteWithError(status);
            }
        }
        return status::kSuccess;
    }
};

}  // namespace

std::vector<int> SlotTakingBatchDevice::PreparedWriteIndexes() {
    std::lock_guard lock(mutex_);
    return prepared_;
}

CTask* SlotTakingBatchDevice::PrepareTask(CTask* task) {
    {
        std::lock_guard lock(mutex_);
        prepared_.push_back(task->GetWriteIndex());
    }
    BatchMembers taken;
    DWORD start = task->Item()->GetAddress();
    DWORD end = start + task->Item()->GetElementCount();
    {
        std::lock_guard guard(TaskListLock());
        TakeDueOthers(*GetCommMgr(), TaskList(), task, taken, start, end,
                      [](CTask* candidate) { return !candidate->IsFinished(); });
    }
    if (taken.Empty()) {
        return task;
    }
    auto* item = NewObject<PlacedItem>(GetName(), "batch", start, end - start);
    item->Script(batchScript);
    auto* batch = NewObject<SlotTakingBatchRead>(item, nullptr, 0);
    // No slot is taken here, neither for the batch nor for its members: the batch's NextSlot does
    // both later.
    batch->AddMember(task);
    taken.MoveTo(*batch);
    ++built_;
    return batch;
}

SlotTakingBatchDevice* AddSlotTakingBatchDevice(CCommMgr* manager, const std::string& name) {
    auto* device = NewObject<SlotTakingBatchDevice>(name, manager);
    TheDeviceTagTable().Insert(name, device, 0);
    return device;
}


void AdviseBatchingDevice::NoteGroupableAgain(DWORD task) {
    std::lock_guard lock(mutex_);
    groupableAgain_.push_back(task);
}

// Falls back to the plain slice when the device has no unitSlice or the member's item is not a
// PlacedItem, because unitSlice needs the member's placement.
DWORD UnitBatch::DeliverSlice(CAdviseTask& member, const ResultSlot& slot) {
    auto* placed = dynamic_cast<PlacedItem*>(member.Item());
    if (!device_->unitSlice || placed == nullptr) {
        return CBatchAdviseTask::DeliverSlice(member, slot);
    }
    const std::vector<BYTE> part =
        device_->unitSlice(std::vector<BYTE>(slot.data, slot.data + slot.size), Item()->GetAddress(), *placed);
    return DeliverPart(*this, member, part.data(), static_cast<DWORD>(part.size()), true);
}

void UnitBatch::MayGroupAgain(CAdviseTask& member) { device_->NoteGroupableAgain(member.Handle()); }

std::vector<int> AdviseBatchingDevice::PreparedWriteIndexes() {
    std::lock_guard lock(mutex_);
    return prepared_;
}

CTask* AdviseBatchingDevice::QueueTask(CTask* task) {
    // The hook runs after the base class has queued the task, so a worker may already be handling
    // it by then.
    CTask* queued = ScriptedDevice::QueueTask(task);
    if (afterQueueing) {
        afterQueueing();
    }
    return queued;
}

CTask* AdviseBatchingDevice::PrepareTask(CTask* task) {
    {
        // mutex_ guards only the recorded lists and is released before the device and list locks
        // are taken, so it is never held together with them here.
        std::lock_guard lock(mutex_);
        prepared_.push_back(task->GetWriteIndex());
    }
    // Gives the task as an advise when it may join, otherwise null; the same test serves the
    // handed-in task and each candidate.
    const auto joinable = [this](CTask* t) { return mergeBatches ? MergeableAdvise(t) : GroupableAdvise(t); };
    CAdviseTask* handedIn = joinable(task);
    if (handedIn == nullptr) {
        return task;
    }
    BatchMembers taken;
    DWORD start = task->Item()->GetAddress();
    DWORD end = start + task->Item()->GetElementCount();
    {
        std::lock_guard deviceLock(*this);
        std::lock_guard listLock(TaskListLock());
        TakeDueOthers(*GetCommMgr(), TaskList(), task, taken, start, end,
                      [&joinable](CTask* candidate) { return joinable(candidate) != nullptr; });
    }
    if (taken.Empty()) {
        return task;
    }
    auto* item = NewObject<PlacedItem>(GetName(), "batch", start, end - start);
    item->Script(batchScript);
    auto* batch = NewObject<UnitBatch>(item, handedIn->Rate(), *this);
    // The handed-in advise joins before the others; it is not in taken, so MoveTo would not bring
    // it along.
    JoinBatch(*batch, *handedIn);
    taken.MoveTo(*batch, *this);
    ++built_;
    lastBatch_ = batch->Handle();
    return batch;
}

AdviseBatchingDevice* AddAdviseBatchingDevice(CCommMgr* manager, const std::string& name) {
    auto* device = NewObject<AdviseBatchingDevice>(name, manager);
    TheDeviceTagTable().Insert(name, device, 0);
    return device;
}

BatchingDevice* AddBatchingDevice(CCommMgr* manager, const std::string& name) {
    auto* device = NewObject<BatchingDevice>(name, manager);
    TheDeviceTagTable().Insert(name, device, 0);
    return device;
}

// The counter is shared by all devices, giving placed1, placed2 and so on, so names do not repeat
// between devices. It is a plain int: place items from one thread at a time.
PlacedItem* Place(const std::string& device, DWORD address, DWORD count) {
    static int serial = 0;
    return NewObject<PlacedItem>(device, "placed" + std::to_string(++serial), address, count);
}

}  // namespace qy::test
