#include "framework/tasks/advise_task.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

#include "framework/base/due_time.h"
#include "framework/managers/comm_mgr.h"
#include "framework/completions/completion.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/tasks/older_revision.h"
#include "framework/tasks/parked_advises.h"
#include "framework/tasks/read_task.h"
#include "framework/tasks/revision_points.h"

namespace qy {
namespace {

int AdviseSlotCount(CIOPoint* item) {
    if (IsOlderRevision()) {
        return kOlderAdviseSlots;
    }
    return static_cast<int>(std::clamp<DWORD>(item->GetBufferCount(), 2, INT_MAX));
}

}  // namespace

CAdviseTask::CAdviseTask(CIOPoint* item, DWORD rate, BOOL onChange, void* buffer, DWORD size,
                         CCompletion* completion, DWORD userData)
    : CTask(item, buffer, size, AdviseSlotCount(item), completion, userData), rate_(rate), onChange_(onChange != FALSE) {}

CAdviseTask::CAdviseTask(CIOPoint* item, DWORD rate, void* buffer, DWORD size)
    : CTask(item, buffer, size, 1, nullptr, 0), rate_(rate), onChange_(false) {}

std::int64_t CAdviseTask::GetTimeToDue() {
    const std::int64_t due = dueAt_.load(std::memory_order_acquire);
    return (due == kDueOnQueueing ? Queued().Count() : due) - CTimeStamp::Now().Count();
}

DWORD CAdviseTask::Execute(CCommMgr* manager) { return ExecuteReadPair(this, manager); }

DWORD CAdviseTask::PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done) {
    StoreOutcome(status, quality, done);
    PutData(data, length);
    return Complete();
}

bool CAdviseTask::HoldUnlessFinished() {
    std::lock_guard guard(*this);
    if (IsFinished()) {
        return false;
    }
    AddPending();
    return true;
}

void CAdviseTask::DropPending() {
    {
        std::lock_guard guard(*this);
        if (PendingCount() == 0) {
            return;
        }
        if (ReleasePending() != 0 || !IsFinished()) {
            return;
        }
        ReleaseItemAndCompletion();
    }
    TellIfDone();
}

void CAdviseTask::Schedule() {
    const std::int64_t started = WriteSlot().started.Count();
    lastDuration_ = CTimeStamp::Now().Count() - started;
    ScheduleFrom(started);
}

void CAdviseTask::ScheduleFrom(std::int64_t started) {
    // An absolute due time on the rate's grid rather than an interval from the queueing stamp: that stamp
    // is taken a little later for each member a batch queues again, and members due microseconds apart
    // would miss each other's next batch.
    dueAt_.store(NextDueOnGrid(started, static_cast<std::int64_t>(rate_) * TicksPerMillisecond()),
                 std::memory_order_release);
}

void CAdviseTask::PassCycle() { ScheduleFrom(CTimeStamp::Now().Count()); }

bool CAdviseTask::SameAsPrevious() {
    std::lock_guard guard(*this);
    const ResultSlot& current = WriteSlot();
    const ResultSlot& previous = Slot(GetPreviousIndex());
    const DWORD length = std::min(CallerSize(), current.size);
    return current.status == previous.status &&
           (length == 0 || std::memcmp(current.data, previous.data, length) == 0);
}

bool CAdviseTask::Park(CDevice& device) {
    CCommMgr* manager = device.GetCommMgr();
    if (manager == nullptr) {
        return false;
    }
    const std::shared_ptr<ParkedAdvises>& parked = manager->Parked();
    if (!parked->Park(this)) {
        return false;
    }
    AddPending();
    StampQueued();
    bool resumeNow = false;
    {
        // The consumer frees slots and Stop finishes under this lock: either it finds the advise parked, or
        // the advise finds the slot free or the stop here.
        std::lock_guard guard(*this);
        resumeNow = freeSlots_ > 0 || IsFinished();
        if (!resumeNow) {
            parkedIn_ = parked;
        }
    }
    if (resumeNow) {
        parked->Resume(this);
    }
    return true;
}

void CAdviseTask::Requeue(bool overflowed) {
    CDevice* device = Item()->GetDevice();
    if (device != nullptr && !InBatch()) {
        if (!(overflowed && Completion() != nullptr && Park(*device))) {
            device->QueueTask(this);
        }
    }
    DropPending();
    cycleCount_.fetch_add(1, std::memory_order_relaxed);
}

DWORD CAdviseTask::Complete() {
    if (!HoldUnlessFinished()) {
        CTask::Complete();
        return status::kTaskTerminated;
    }
    // A cycle held before a stop arrived delivers what it read: the stop's own result follows when the
    // requeued advise is handed out for it. Writing the stop status here too would tell the caller twice.
    Schedule();
    if (firstReportPending_) {
        firstReportPending_ = false;
        Deliver();
    } else if (onChange_ && SameAsPrevious()) {
        // Withheld: the slot goes back to the ring and the previous value stays the one to compare with.
        {
            std::lock_guard guard(*this);
            WriteSlot().delivered.Stamp();
        }
        UndoSlot();
        Release();
    } else {
        ReleasePreviousSlot();
        Deliver();
    }
    Requeue();
    return status::kSuccess;
}

DWORD CAdviseTask::CompleteWithError(DWORD status) {
    const CTimeStamp now = CTimeStamp::Now();
    if (!HoldUnlessFinished()) {
        if (Completion() != nullptr) {
            Completion()->CompleteWithError(this, StopStatus(), now);
        }
        return status::kTaskTerminated;
    }
    PassCycle();
    if (status == status::kTaskBufferOverflow && overflowReported_) {
        Release();
    } else {
        overflowReported_ = status == status::kTaskBufferOverflow;
        if (Completion() != nullptr) {
            Completion()->CompleteWithError(this, status, now);
        }
    }
    Requeue(status == status::kTaskBufferOverflow);
    return status::kSuccess;
}

void CAdviseTask::Release() { DropPending(); }

void CAdviseTask::SetInBatch(bool inBatch, std::shared_ptr<std::atomic<bool>> stopNotice) {
    std::lock_guard guard(*this);
    batchStopNotice_ = std::move(stopNotice);
    inBatch_.store(inBatch, std::memory_order_release);
    if (batchStopNotice_ && IsFinished()) {
        batchStopNotice_->store(true, std::memory_order_release);
    }
}

DWORD CAdviseTask::Stop(DWORD status) {
    bool uncount = false;
    std::shared_ptr<ParkedAdvises> parked;
    {
        std::lock_guard guard(*this);
        MarkStopped(status);
        parked = std::move(parkedIn_);
        uncount = HasWenlowPoints() && std::exchange(counted_, false);
        if (batchStopNotice_) {
            batchStopNotice_->store(true, std::memory_order_release);
        }
    }
    // The count is lowered after the task lock is gone: a unit's grouping takes the task-list lock first
    // and then task locks, so the two are never taken in the other order. The list lock is gone again before
    // the worker is woken: a unit's queue may take device locks under its own.
    if (CDevice* device = Item()->GetDevice(); uncount && device != nullptr) {
        device->LowerActiveAdviseCount();
    }
    // A parked advise goes back to the queue, which hands it out at once for its final result.
    if (parked) {
        parked->Resume(this);
    }
    TellIfDone();
    SignalManager();
    return status::kSuccess;
}

bool CAdviseTask::IsCounted() {
    std::lock_guard guard(*this);
    return counted_;
}

bool CAdviseTask::SetCounted(bool counted) {
    std::lock_guard guard(*this);
    return std::exchange(counted_, counted);
}

DWORD CAdviseTask::NextSlot() {
    const DWORD status = CTask::NextSlot();
    if (status == status::kSuccess) {
        overflowReported_ = false;
    }
    return status;
}

void CAdviseTask::ReleasePreviousSlot() {
    std::lock_guard guard(*this);
    DropReferences(GetPreviousIndex(), 1);
}

DWORD CAdviseTask::ConsumeSlot() {
    std::shared_ptr<ParkedAdvises> parked;
    {
        std::lock_guard guard(*this);
        DropReferences(readIndex_, 1);
        readIndex_ = (readIndex_ + 1) % SlotCount();
        if (freeSlots_ > 0) {
            parked = std::move(parkedIn_);
        }
    }
    if (parked) {
        parked->Resume(this);
    }
    return status::kSuccess;
}

int CAdviseTask::GetPreviousIndex() {
    std::lock_guard guard(*this);
    return (WriteIndexLocked() + SlotCount() - 1) % SlotCount();
}

}  // namespace qy
