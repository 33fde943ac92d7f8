/*
 * Runs a task from construction to deletion: its ring of result slots, its stop, and the copy of a
 * result to the caller. NextSlot takes a slot, PutData and StoreOutcome fill it, Deliver calls the
 * completion, CopyToUser reads the slot at the read index and ConsumeSlot frees it. The indices
 * and statuses change under the task lock, which nested calls take again, so it has to be
 * reentrant. A task is done once it is finished with no pending count left, and TellIfDone then
 * informs a waiting watch.
 */
#include "framework/tasks/task.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>

#include "framework/completions/client.h"
#include "framework/managers/comm_mgr.h"
#include "framework/completions/completion.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/objects/object_manager.h"
#include "framework/tasks/slot_alignment.h"
#include "framework/base/status_error.h"
#include "framework/tasks/task_done_watch.h"

namespace qy {
namespace {

// A handle still names the object a caller looked up earlier.
bool StillPublished(const CWZObject& object) {
    // Comparing addresses, not just finding something, also refuses a handle that by now names a
    // different object.
    return object.Manager().Lookup(object.Handle()).get() == &object;
}

void CopyBounded(void* destination, DWORD destinationSize, const void* source, DWORD sourceSize) {
    const DWORD length = std::min(destinationSize, sourceSize);
    // Equal pointers mean the slot is the caller's buffer itself. A null caller buffer has its
    // size recorded as 0, so it ends here with length 0.
    if (length != 0 && destination != source) {
        std::memmove(destination, source, length);
    }
}

}  // namespace

void ResultSlot::Reset() {
    status = status::kTaskPending;
    started.Clear();
    done.Clear();
    delivered.Clear();
    references = 2;
    quality = 0;
}

CTask::CTask(CIOPoint* item, void* buffer, DWORD size, int slotCount, CCompletion* completion, DWORD userData)
    : CWZObject(ObjectKind::Task),
      client_(CClient::AttachCurrentThread()),
      item_(item),
      completion_(completion),
      callerBuffer_(buffer),
      callerSize_(buffer != nullptr ? size : 0),
      userData_(userData),
      created_(CTimeStamp::Now()) {
    dataSize_ = item->DataSize();
    // A caller buffer below the slot's size cannot take the transfer, which may fill the slot to its end (a
    // Wenlow slot is rounded up): the task needs a buffer of its own.
    if (slotCount == 0 && callerSize_ < OwnedSlotSize(*item, dataSize_)) {
        slotCount = 1;
    }
    AllocateSlots(slotCount);
    CountOnItemAndCompletion();
}

CTask::~CTask() = default;

void CTask::AllocateSlots(int slotCount) {
    slotCount_ = slotCount;
    freeSlots_ = slotCount;
    // An unbuffered task still gets one slot record, at index 0, to hold status and times. Its
    // slotCount_ stays 0, which keeps it out of the free-slot accounting.
    slots_.resize(slotCount > 0 ? static_cast<std::size_t>(slotCount) : 1);
    // A slot on the caller's buffer is one only when that buffer holds the whole slot (the constructor).
    const DWORD ownedSize = OwnedSlotSize(*item_, dataSize_);
    for (ResultSlot& slot : slots_) {
        slot.size = ownedSize;
        if (slotCount > 0) {
            slot.storage.assign(ownedSize, 0);
            slot.data = slot.storage.data();
            slot.ownsData = TRUE;
        } else {
            slot.data = static_cast<BYTE*>(callerBuffer_);
        }
    }
}

void CTask::CountOnItemAndCompletion() {
    item_->AddPending();
    if (completion_) {
        completion_->AddPending();
    }
    // The counts go up before this check. A handle destroyed earlier is noticed here, and one
    // destroyed later meets a count already in place. Checking first would leave a gap between the
    // two.
    const bool itemAlive = StillPublished(*item_);
    const bool completionAlive = !completion_ || StillPublished(*completion_);
    if (!itemAlive || !completionAlive) {
        // The constructor is about to throw, so the destructor body will not run and the counts
        // have to be taken back here.
        item_->ReleasePending();
        if (completion_) {
            completion_->ReleasePending();
        }
        ThrowStatus(itemAlive ? status::kInvalidCompletion : status::kInvalidItem);
    }
}

DWORD CTask::StopStatus() {
    std::lock_guard guard(*this);
    return stopStatus_;
}

ResultSlot* CTask::FindSlot(int index) noexcept {
    // The bound is the number of slot records, not slotCount_, so index 0 is valid for an
    // unbuffered task. The initial write index of -1 gives nullptr.
    return index >= 0 && static_cast<std::size_t>(index) < slots_.size() ? &slots_[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

ResultSlot& CTask::Slot(int index) {
    ResultSlot* slot = FindSlot(index);
    // A slot the task does not have is a fault in the caller (most often a transfer run before NextSlot):
    // never hand out another slot in its place.
    assert(slot != nullptr && "the task has no result slot at this index");
    if (slot == nullptr) {
        ThrowStatus(status::kGeneralFailure);
    }
    return *slot;
}

ResultSlot& CTask::WriteSlot() { return Slot(GetWriteIndex()); }

void CTask::SetWriteSlotQuality(DWORD quality) {
    std::lock_guard guard(*this);
    WriteSlot().quality = quality;
}

std::int64_t CTask::GetTimeToDue() { return 0; }

bool CTask::IsStopPending() { return IsFinished(); }

DWORD CTask::Execute(CCommMgr*) { return status::kSuccess; }

bool CTask::ApplyStopStatus() {
    std::lock_guard guard(*this);
    if (!IsFinished()) {
        return false;
    }
    // Needs a slot taken before: on a finished task whose write index is still -1, Slot throws.
    Slot(writeIndex_).status = stopStatus_;
    return true;
}

void CTask::StoreOutcome(DWORD status, DWORD quality, const CTimeStamp* done) {
    std::lock_guard guard(*this);
    ResultSlot& slot = WriteSlot();
    slot.quality = quality;
    slot.status = status;
    if (done != nullptr) {
        slot.done = *done;
    }
}

DWORD CTask::PutResult(DWORD, DWORD, const void*, DWORD, const CTimeStamp*) {
    // The base kind ignores the result handed in and delivers the write slot as it stands, with
    // the stop status if the task is finished. CReadTask overrides this to store the result.
    ApplyStopStatus();
    Deliver();
    return status::kSuccess;
}

DWORD CTask::Complete() {
    ApplyStopStatus();
    Deliver();
    return status::kSuccess;
}

void CTask::Deliver() {
    if (completion_) {
        completion_->Complete(this);
    }
}

DWORD CTask::CompleteWithError(DWORD status) {
    const CTimeStamp now = CTimeStamp::Now();
    // A stop wins over the error: the completion then gets an ordinary Complete with the stop
    // status in the slot, and the caller learns of the termination from the return value.
    if (ApplyStopStatus()) {
        if (completion_) {
            completion_->Complete(this);
        }
        return status::kTaskTerminated;
    }
    if (completion_) {
        completion_->CompleteWithError(this, status, now);
    }
    return status::kSuccess;
}

void CTask::ReleaseItemAndCompletion() {
    // Release may run once for each delivered result and Abandon may follow, but the task counted
    // only once on its item and completion. The flag keeps a second call from taking away another
    // task's count.
    if (countsReleased_) {
        return;
    }
    countsReleased_ = true;
    item_->ReleasePending();
    if (completion_) {
        completion_->ReleasePending();
    }
}

void CTask::Release() {
    {
        std::lock_guard guard(*this);
        ReleaseItemAndCompletion();
        ReleasePending();
        SetFinished();
    }
    // Runs after the lock is dropped, so the watch is not called with the task lock held.
    TellIfDone();
}

void CTask::ReleasePass() {
    ReleasePending();
    TellIfDone();
}

void CTask::TellIfDone() {
    if (!IsFinished() || PendingCount() != 0) {
        return;
    }
    std::shared_ptr<TaskDoneWatch> watch;
    {
        std::lock_guard guard(*this);
        // Moving the watch out under the lock lets just one of several threads that see the task
        // done take it, so it is told once.
        watch = std::move(doneWatch_);
    }
    if (watch) {
        watch->Add(TaskId());
    }
}

CTask::WatchResult CTask::WatchDone(const std::shared_ptr<TaskDoneWatch>& watch) {
    // Whatever makes the task done does so before it takes this lock to look for the watch: either it finds
    // the watch set here, or this finds the task done.
    std::lock_guard guard(*this);
    if (IsFinished() && PendingCount() == 0) {
        return WatchResult::Done;
    }
    if (doneWatch_) {
        return WatchResult::Busy;
    }
    doneWatch_ = watch;
    return WatchResult::Watched;
}

void CTask::Unwatch(const TaskDoneWatch* watch) {
    std::lock_guard guard(*this);
    // Compares first so that a waiter removes only its own watch, not one set by somebody else.
    if (doneWatch_.get() == watch) {
        doneWatch_.reset();
    }
}

void CTask::MarkStopped(DWORD status) {
    // The status is written before the flag is raised, so code that sees the task finished by a
    // stop finds the status already there.
    stopStatus_ = status;
    SetFinished();
}

void CTask::SignalManager() {
    CDevice* device = item_->GetDevice();
    if (device != nullptr && device->GetCommMgr() != nullptr) {
        device->GetCommMgr()->SignalStopped(this);
    }
}

void CTask::RestoreQueued(CTimeStamp stamp) {
    // The new stamp must be stored before Reschedule, which works out the due time anew from it.
    queued_.store(stamp.Count(), std::memory_order_release);
    CDevice* device = item_->GetDevice();
    if (device != nullptr && device->GetCommMgr() != nullptr) {
        device->GetCommMgr()->Reschedule(this);
    }
}

DWORD CTask::Stop(DWORD status) {
    {
        std::lock_guard guard(*this);
        // A finished task that still has a pass pending goes on, and the later status replaces the
        // earlier one.
        if (PendingCount() == 0 && IsFinished()) {
            return status::kSuccess;
        }
        MarkStopped(status);
    }
    // If no pass was pending, the stop alone has made the task done and no later release would
    // tell the watch.
    TellIfDone();
    SignalManager();
    return status::kSuccess;
}

void CTask::Abandon() {
    {
        std::lock_guard guard(*this);
        MarkStopped(status::kTaskTerminated);
        ReleaseItemAndCompletion();
        // Drains every pass still held, since no worker will release them for a task that was not
        // queued.
        while (ReleasePending() != 0) {
        }
    }
    Destroy();
}

DWORD CTask::DeleteIfDone() {
    if (PendingCount() != 0 || !IsFinished()) {
        return status::kTaskStillPending;
    }
    Destroy();
    return status::kSuccess;
}

DWORD CTask::NextSlot() {
    std::lock_guard guard(*this);
    // Must be read before the index moves; UndoSlot needs it to tell the first slot from a wrap
    // back to index 0.
    const bool first = writeIndex_ < 0;
    if (slotCount_ == 0) {
        writeIndex_ = 0;
    } else {
        if (freeSlots_ <= 0) {
            freeSlots_ = 0;
            return status::kTaskBufferOverflow;
        }
        --freeSlots_;
        // With two slots the index goes from -1 to 0 and then 1, leaving none free. A third call
        // reports overflow and leaves the index at 1; once a slot is freed, the next call wraps to
        // 0.
        writeIndex_ = (writeIndex_ + 1) % slotCount_;
    }
    undoToNone_ = first;
    Slot(writeIndex_).Reset();
    return status::kSuccess;
}

bool CTask::HasFreeSlot() {
    std::lock_guard guard(*this);
    return slotCount_ == 0 || freeSlots_ > 0;
}

DWORD CTask::UndoSlot() {
    std::lock_guard guard(*this);
    if (slotCount_ > 0) {
        ++freeSlots_;
        // Steps back around the ring: with two slots, 1 goes to 0 and 0 goes to 1. Only the last
        // slot taken can be given back this way.
        writeIndex_ = writeIndex_ <= 0 ? slotCount_ - 1 : writeIndex_ - 1;
    }
    // The first slot given back leaves the task as it was built: no slot taken yet.
    if (undoToNone_) {
        writeIndex_ = -1;
        undoToNone_ = false;
    }
    return status::kSuccess;
}

void CTask::ReleasePreviousSlot() {}

void CTask::DropReferences(int index, BYTE count) {
    ResultSlot& slot = Slot(index);
    // A slot without references has been counted free already; going on would raise freeSlots_ a
    // second time for it.
    if (slot.references == 0) {
        return;
    }
    // Clamped at 0 because the count is an unsigned byte. Dropping 1 of 2 leaves the slot in use,
    // while dropping 2 frees it.
    slot.references = slot.references > count ? static_cast<BYTE>(slot.references - count) : 0;
    if (slot.references == 0) {
        ++freeSlots_;
    }
}

DWORD CTask::ConsumeSlot() {
    std::lock_guard guard(*this);
    if (slotCount_ > 0) {
        // Drops both references at once, so the slot is free straight after delivery; the base
        // kind keeps no previous value to compare with.
        DropReferences(readIndex_, 2);
        readIndex_ = (readIndex_ + 1) % slotCount_;
    }
    return status::kSuccess;
}

BOOL CTask::IsBuffered() { return slotCount_ > 0 ? TRUE : FALSE; }

int CTask::GetWriteIndex() {
    std::lock_guard guard(*this);
    return writeIndex_;
}

// No previous slot in the base kind; FindSlot answers this index with nullptr.
int CTask::GetPreviousIndex() { return -1; }

int CTask::GetReadIndex() {
    std::lock_guard guard(*this);
    return readIndex_;
}

DWORD CTask::ConvertToUser(const BYTE* raw, DWORD size) {
    if (raw == callerBuffer_) {
        // A slot on the caller's buffer: convert from a copy, never in place.
        rawCopy_.assign(raw, raw + size);
        raw = rawCopy_.data();
    }
    // The conversion writes the whole of the caller's data, which may be larger than the raw data (Wenlow's
    // floats read as VT_R8): a caller buffer that cannot hold it gets it through a scratch buffer.
    const DWORD callerData = CallerDataSize(*item_);
    // For example, with 80 bytes of converted data and a caller buffer of 20, the conversion fills
    // the 80-byte scratch and the first 20 bytes are copied out.
    if (callerSize_ >= callerData) {
        return item_->ConvertFromRawBounded(raw, size, callerBuffer_, callerSize_);
    }
    scratch_.assign(callerData, 0);
    const DWORD status = item_->ConvertFromRawBounded(raw, size, scratch_.data(), callerData);
    CopyBounded(callerBuffer_, callerSize_, scratch_.data(), callerData);
    return status;
}

DWORD CTask::CopyResultToUser(const BYTE* raw, DWORD size) {
    if (item_->ConvertsOnRead()) {
        return ConvertToUser(raw, size);
    }
    CopyBounded(callerBuffer_, callerSize_, raw, size);
    return status::kSuccess;
}

void CTask::CopySlotToUser(int index) {
    ResultSlot& slot = Slot(index);
    // An unbuffered slot is the caller's buffer: the transfer has put the data there already.
    if (!item_->ConvertsOnRead() && !IsBuffered()) {
        return;
    }
    // The conversion runs without the task lock, which is taken only to store a failure. A success
    // leaves the slot's status as the transfer set it.
    if (const DWORD status = CopyResultToUser(slot.data, slot.size); status != status::kSuccess) {
        std::lock_guard guard(*this);
        slot.status = status;
    }
}

void CTask::CopyToUser() { CopySlotToUser(GetReadIndex()); }

DWORD CTask::PutData(const void* data, DWORD length) { return PutDataAt(data, length, GetWriteIndex()); }

DWORD CTask::PutDataAt(const void* data, DWORD length, int index) {
    ResultSlot* slot = FindSlot(index);
    assert(slot != nullptr && "the task has no result slot at this index");
    if (slot == nullptr) {
        return status::kGeneralFailure;
    }
    // Null data counts as success and leaves the slot's bytes alone, so a failure can be passed on
    // without a buffer.
    if (data != nullptr) {
        CopyBounded(slot->data, slot->size, data, length);
    }
    return status::kSuccess;
}

TaskRef LookupTask(DWORD handle) {
    WZRef<CWZObject> object = CWZObjectMgr::Global().Lookup(handle);
    // The kind check has to come before the cast, since a handle may name an item or a completion
    // as well.
    if (!object || object->Kind() != ObjectKind::Task) {
        return {};
    }
    return TaskRef(static_cast<CTask*>(object.get()));
}

TaskRef NamedBatch(DWORD word) { return word > 1 ? LookupTask(word) : TaskRef(); }

DWORD CanClearTask(CWZObject& object) {
    if (object.Kind() != ObjectKind::Task) {
        return status::kInvalidTask;
    }
    auto& task = static_cast<CTask&>(object);
    return task.PendingCount() != 0 || !task.IsFinished() ? status::kTaskStillPending : status::kSuccess;
}

DWORD StopTask(DWORD handle) {
    TaskRef task = LookupTask(handle);
    if (!task) {
        return status::kInvalidTask;
    }
    // The reference held here keeps the task's object alive through Stop, even if its handle is
    // cleared meanwhile.
    return task->Stop(status::kTaskTerminated);
}

// The check is passed into the manager's call, so finding, checking and destroying the task stay
// one request to it.
DWORD ClearTask(DWORD handle) { return CWZObjectMgr::Global().LookupAndDestroy(handle, CanClearTask); }

}  // namespace qy
