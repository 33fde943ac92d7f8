#pragma once
// CTask: one read, write or advise on one item, created in a caller's thread, executed by the worker of the
// item's communication manager and delivered through a completion. A task keeps a ring of result slots:
// the worker fills the write slot, the deliverer empties the read slot, and the ring lets an advise run
// ahead of a slow consumer by a bounded number of results.
//
// Counts. The pending count (CWZObject's) counts the task's queue passes and holds that are not yet
// released; each task counts once on its item and on its completion from construction until its final
// release. Wait reports a task once it is finished and its pending count is 0; Clear deletes it then.
//
// Threads and locks. The task's own lock (the CWZObject lock) guards the slot indices, the free-slot
// count, the stop status and each slot's status and reference count; it is never held while a completion,
// a unit operation or another object's lock is called. `finished` and the pending count are atomics:
// Wait and the queue's scheduler read them without the lock. The worker writes only the write slot, the
// deliverer reads only the read slot; the two differ whenever a buffered task holds more than one
// undelivered result, and the queue handoff orders a single-slot task's fill before its delivery.
//
// Lifetime. Tasks are built with NewObject (the derived classes' constructors; through CDevice's task
// factories) and belong to the object manager. Anything that keeps a task beyond the current call (a
// queue, a pending request) holds a TaskRef.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/base/status_codes.h"
#include "framework/base/time_base.h"
#include "framework/objects/wz_object.h"
#include "platform/win32/types.h"

namespace qy {

class CClient;
class CCommMgr;
class CCompletion;
class CIOPoint;
class CTask;
class TaskDoneWatch;

// One result of a task.
struct ResultSlot {
    BYTE* data = nullptr;  // owned storage, or the caller's buffer for an unbuffered task
    DWORD size = 0;        // the item's data size (Wenlow: an owned slot rounded up, slot_alignment.h)
    DWORD status = status::kTaskPending;
    CTimeStamp started;    // the worker began the execution that fills the slot
    CTimeStamp done;       // the transfer finished: the result's time
    CTimeStamp delivered;  // the completion handed the result over
    BYTE references = 2;   // one until delivery, one while the slot is an advise's previous value
    DWORD quality = 0;     // 0 no data, 3 good data
    BOOL ownsData = FALSE;
    std::vector<BYTE> storage;  // backs data when ownsData

    // Status 32769, stamps 0, references 2, quality 0; keeps data, size and ownership.
    void Reset();
};

class CTask : public CWZObject {
public:
    DWORD TaskId() const noexcept { return Handle(); }
    CIOPoint* Item() const noexcept { return item_.get(); }
    CCompletion* Completion() const noexcept { return completion_.get(); }
    // The record of the thread that created the task; null when that thread has none.
    const std::shared_ptr<CClient>& Client() const noexcept { return client_; }
    void* CallerBuffer() const noexcept { return callerBuffer_; }
    DWORD CallerSize() const noexcept { return callerSize_; }
    DWORD UserData() const noexcept { return userData_; }
    DWORD DataSize() const noexcept { return dataSize_; }
    int SlotCount() const noexcept { return slotCount_; }

    CTimeStamp Created() const noexcept { return created_; }
    CTimeStamp Queued() const noexcept { return CTimeStamp(queued_.load(std::memory_order_acquire)); }
    // CCommMgr::QueueTask stamps every queueing.
    void StampQueued() noexcept { queued_.store(CTimeStamp::Now().Count(), std::memory_order_release); }
    // A batch that gives a member back restores the queued time it had, so its schedule is unchanged; the
    // manager's queue, which already holds the member again, takes the due time from it anew.
    void RestoreQueued(CTimeStamp stamp);

    bool IsFinished() const noexcept { return finished_.load(std::memory_order_acquire); }
    DWORD StopStatus();

    // The unit's transaction id of the task's transfer in progress (0 when none; a new task has none). The
    // framework never reads or changes it; any thread may (a unit's library threads signal transfers by it).
    DWORD TransactionId() const noexcept { return transactionId_.load(std::memory_order_acquire); }
    void SetTransactionId(DWORD id) noexcept { transactionId_.store(id, std::memory_order_release); }

    // Slot access for the worker, the units' transfers and the deliverers. index must be a slot the task
    // has (GetWriteIndex after a successful NextSlot, GetReadIndex while a result is undelivered): any other
    // index is a fault in the caller, which a debug build stops at with an assertion and any build answers
    // with StatusError(32800) (a unit's transfer that throws it reports 32800 for its task).
    ResultSlot& Slot(int index);
    // The slot being filled; there is none before the first NextSlot (see Slot).
    ResultSlot& WriteSlot();
    // The slot at index, or nullptr when the task has none there (for code to which both are normal).
    ResultSlot* FindSlot(int index) noexcept;
    // Under the task lock: the quality of the slot being filled (a unit marks good or bad data with it).
    void SetWriteSlotQuality(DWORD quality);

    // --- operations a task kind or a unit's batch task overrides ---
    // Counter ticks until the task is due; 0 or less: due now. Called under the queue's lock: it must take
    // no lock. The scheduler reads it when the task is queued: whatever moves the due time of a queued task
    // tells the manager (CCommMgr::Reschedule).
    virtual std::int64_t GetTimeToDue();
    // A stop waits to be reported: the queue hands such a task out at once, due or not. Base: the task is
    // finished. Called under the queue's lock: it must take no lock.
    virtual bool IsStopPending();
    // The transfer, in the worker; returns its status.
    virtual DWORD Execute(CCommMgr* manager);
    // Stores a result handed in by a batch and completes the task.
    virtual DWORD PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done);
    // Hands the write slot to the completion (a finished task reports its stop status).
    virtual DWORD Complete();
    // Reports status without data; 0x8000 when the task is finished.
    virtual DWORD CompleteWithError(DWORD status);
    // Releases one delivered result: the pending counts of item, completion and task go down by one (never
    // below 0) and the task is finished.
    virtual void Release();
    // Ends the task with status at its next completion and wakes the manager's worker. Does nothing to a
    // finished task with no pending pass.
    virtual DWORD Stop(DWORD status);
    // 32816 while pending or not finished; else destroys the task's handle and returns 0.
    virtual DWORD DeleteIfDone();
    // Takes the next slot for writing; 32807 when none is free.
    virtual DWORD NextSlot();
    // NextSlot would find a slot free now (a task without slots always does). Only the worker takes slots,
    // so for the worker the answer holds until it takes one.
    bool HasFreeSlot();
    // Gives the last taken slot back.
    virtual DWORD UndoSlot();
    virtual void ReleasePreviousSlot();
    // Releases the read slot after its delivery and moves the read index on.
    virtual DWORD ConsumeSlot();
    virtual BOOL IsBuffered();
    virtual int GetWriteIndex();
    virtual int GetPreviousIndex();
    virtual int GetReadIndex();
    // Copies or converts a slot into the caller's buffer, bounded by both sizes. A conversion failure
    // becomes the slot's status.
    virtual void CopySlotToUser(int index);
    virtual void CopyToUser();
    // Copies or converts raw, a result of this task (size bytes), into the caller's buffer, bounded by both
    // sizes; returns the conversion's status (0 for a copy). For results held apart from the slots.
    DWORD CopyResultToUser(const BYTE* raw, DWORD size);

    // For a task that could not be queued: finished, every count it holds released, its handle destroyed.
    void Abandon();
    // One queue pass released without a result (a batch giving a member back).
    void ReleasePass();

    // WaitForGroup (task_done_watch.h): watch is told once when the task is done. Done: the task is done
    // already (no watch set); Busy: another watch is set (the caller looks at the task itself).
    enum class WatchResult { Watched, Done, Busy };
    WatchResult WatchDone(const std::shared_ptr<TaskDoneWatch>& watch);
    // Takes watch off the task when it is still set.
    void Unwatch(const TaskDoneWatch* watch);

    // Copies into the write slot (or slot index), at most the slot's size: 0, or 32800 (after a debug
    // assertion) when the task has no such slot, e.g. before its first NextSlot.
    DWORD PutData(const void* data, DWORD length);
    DWORD PutDataAt(const void* data, DWORD length, int index);

protected:
    // The derived kinds choose slotCount (0 = unbuffered). Runs in the caller's thread. Counts the task on
    // item and completion last, once nothing can fail, and refuses (StatusError 32801 or 32802) when the
    // item's or the completion's handle was destroyed since the caller looked it up, so a DestroyIOPoint or
    // ReleaseCompletion racing the creation either sees the count or makes the creation fail.
    CTask(CIOPoint* item, void* buffer, DWORD size, int slotCount, CCompletion* completion, DWORD userData);
    ~CTask() override;

    // Under the task lock: status, quality and (when given) done time into the write slot.
    void StoreOutcome(DWORD status, DWORD quality, const CTimeStamp* done);
    // Writes the stop status into the write slot when the task is finished; true when it was.
    bool ApplyStopStatus();
    // Hands the write slot to the completion as it stands, its own status kept.
    void Deliver();
    void MarkStopped(DWORD status);  // under the task lock
    void SignalManager();
    // After a pass was released or a stop recorded: a task that is now done tells its watch. Takes the task
    // lock; call it without.
    void TellIfDone();
    // Under the task lock: the task's count on its item and completion goes, once in the task's life.
    void ReleaseItemAndCompletion();
    // Under the task lock: drops count references of a slot; a slot left without any becomes free.
    void DropReferences(int index, BYTE count);
    void SetFinished() noexcept { finished_.store(true, std::memory_order_release); }
    int WriteIndexLocked() const noexcept { return writeIndex_; }

    int freeSlots_ = 0;
    int readIndex_ = 0;
    int writeIndex_ = -1;
    bool undoToNone_ = false;  // the last NextSlot took the task's first slot

private:
    void AllocateSlots(int slotCount);
    void CountOnItemAndCompletion();
    // Converts raw into the caller's buffer; a caller buffer smaller than the caller's data (CallerDataSize)
    // gets the converted value through a scratch buffer, so the conversion never writes past it.
    DWORD ConvertToUser(const BYTE* raw, DWORD size);

    std::shared_ptr<CClient> client_;
    WZRef<CIOPoint> item_;
    WZRef<CCompletion> completion_;
    int slotCount_ = 0;
    std::atomic<bool> finished_{false};
    bool countsReleased_ = false;
    DWORD stopStatus_ = 0;
    void* callerBuffer_;
    DWORD callerSize_;
    DWORD userData_;
    DWORD dataSize_ = 0;
    CTimeStamp created_;
    std::atomic<std::int64_t> queued_{0};
    std::atomic<DWORD> transactionId_{0};
    std::vector<ResultSlot> slots_;
    std::vector<BYTE> scratch_;  // conversion target for a caller buffer below the caller's data size
    std::vector<BYTE> rawCopy_;  // conversion source for a slot on the caller's buffer
    std::shared_ptr<TaskDoneWatch> doneWatch_;  // under the task lock
};

// A counted reference to a task (see WZRef in wz_object.h): keeps the object alive; it counts references,
// never results (CTask::Release is the result release and WZRef does not call it).
using TaskRef = WZRef<CTask>;

// The task a handle names, or an empty reference (no object, or not a task).
TaskRef LookupTask(DWORD handle);

// A unit's 32-bit state naming a batch task (an advise's unit word) holds the batch's handle, never its
// address, which does not fit 32 bits. Values 0 and 1 are left to the unit's own meanings ("none", "may be
// grouped"): handle 1 is the process's first object's and comes back only once every other number has been
// handed out. NamedBatch is the batch such a word names: empty for 0 and 1, and for a handle that names no
// task now (the batch is gone), so a word left behind never leads to a destroyed batch.
inline DWORD BatchWord(const CTask& batch) noexcept { return batch.Handle(); }
TaskRef NamedBatch(DWORD word);

// The check of Clear: 32803 for an object that is no task, 32816 while it is pending or not finished.
DWORD CanClearTask(CWZObject& object);

// The work behind the exports Stop and Clear (no server-state lock here).
// Stop: 32803 when the handle names no task, else the task's Stop with 0x8000.
DWORD StopTask(DWORD handle);
// Clear: 0 for a handle that names nothing, else CanClearTask's answer; on 0 the task is destroyed.
DWORD ClearTask(DWORD handle);

}  // namespace qy
