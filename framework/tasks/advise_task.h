#pragma once
// CAdviseTask: a read that repeats at a rate and delivers every result, or only changed ones, until it is
// stopped. After each cycle it computes its next due time, the next instant of its rate's grid (about one
// rate after the cycle started, NextDueOnGrid), and queues itself again through its device. Advises of one
// rate are therefore due at the same instants, which lets a unit's batch serve them together every cycle.
//
// Slots: a ring of the item's buffer count, at least 2: one in delivery, one holding the previous value
// (for the on-change comparison), the rest absorb a slow consumer. A slot starts with two references:
// delivery drops one, the next cycle's comparison the other. When the ring is full the worker completes
// the cycle with 32807, reported once per overflow. The older revision keeps two slots whatever the buffer
// count and never overflows (older_revision.h).
//
// Counts: the advise holds its pending count above 0 from its first queueing until its final result: each
// cycle takes a hold under the task lock (checking finished) before it hands its result over, and drops it
// after it has queued itself again, so a Stop landing in between can neither let Wait and Clear free the
// task nor give it a second final result. Only Stop ends an advise; its next cycle (taken at once, due or
// not) reports the stop status and it is not queued again.
//
// Overflow: an advise with a consumer (a completion) that finds no free slot reports 32807 and is parked
// in its manager (parked_advises.h) instead of being queued again; the ConsumeSlot that frees a slot, or a
// Stop, puts it back into the queue. A batch's member is carried by its batch and is never parked.
//
// Threads: built in the caller's thread; the cycles run in the worker (or a batch completing its member);
// Stop from any thread. The scheduling fields are the worker's; due-time fields are atomics read by the
// queue's scheduler.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "framework/tasks/task.h"

namespace qy {

class CAdviseTask;
class CDevice;
class ParkedAdvises;
class CAdviseTask : public CTask {
public:
    CAdviseTask(CIOPoint* item, DWORD rate, BOOL onChange, void* buffer, DWORD size, CCompletion* completion,
                DWORD userData);
    // The one-slot advise that a unit's own batch advise is built on: no completion, user data 0, on change
    // off, first report pending.
    CAdviseTask(CIOPoint* item, DWORD rate, void* buffer, DWORD size);

    // Due time - now; before the first cycle the due time is the queued time (due at once).
    std::int64_t GetTimeToDue() override;
    DWORD Execute(CCommMgr* manager) override;
    // Stores quality, status, data and done time, then runs the advise cycle.
    DWORD PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done) override;
    // The advise cycle.
    DWORD Complete() override;
    // The advise error cycle (no free slot).
    DWORD CompleteWithError(DWORD status) override;
    // Pending count - 1; at 0 on a finished advise, the item's and completion's counts - 1. Never finishes.
    void Release() override;
    // Unconditional: records the status, finishes, wakes the worker. Wenlow: a counted advise is no longer
    // counted, and its device's active count goes down by one, once however often Stop runs.
    DWORD Stop(DWORD status) override;
    // The base rule; a slot taken clears the overflow report.
    DWORD NextSlot() override;
    // Drops the previous slot's second reference.
    void ReleasePreviousSlot() override;
    // Drops one reference of the read slot; a parked advise whose slot this frees goes back to its queue.
    DWORD ConsumeSlot() override;
    // (write index + slot count - 1) mod slot count.
    int GetPreviousIndex() override;

    DWORD Rate() const noexcept { return rate_; }
    bool OnChange() const noexcept { return onChange_; }
    DWORD CycleCount() const noexcept { return cycleCount_.load(std::memory_order_relaxed); }

    // Later revision: set while a batch advise carries the task; its cycle then delivers but does not queue
    // it again. Set and cleared by the batch in the worker; read by the cycle. The batch hands its member a
    // stop notice with the flag (null when it clears it): Stop sets the notice, so the queued batch is handed
    // out at once and the member's final result does not wait for the batch's next cycle.
    bool InBatch() const noexcept { return inBatch_.load(std::memory_order_acquire); }
    void SetInBatch(bool inBatch, std::shared_ptr<std::atomic<bool>> stopNotice = nullptr);

    // A cycle passes without a transfer (no free slot, or the batch carrying the advise dissolved before
    // its transfer): the advise is next due at its grid's first instant after now. In the worker.
    void PassCycle();

    // The unit's 32-bit word of the advise (a batch link, a grouping state; 0 after construction). The
    // framework never reads or changes it; a unit that names a batch in it stores BatchWord (task.h). Any
    // thread.
    DWORD UnitWord() const noexcept { return unitWord_.load(std::memory_order_acquire); }
    void SetUnitWord(DWORD word) noexcept { unitWord_.store(word, std::memory_order_release); }

    // Wenlow: the unit marks an advise it counts among its device's active advises. Under the task lock.
    // SetCounted answers what the mark was, so a unit that takes the mark off lowers the count exactly once
    // against a Stop that takes it off at the same time.
    bool IsCounted();
    bool SetCounted(bool counted);

protected:
    ~CAdviseTask() override = default;

    // The next due time: the first instant of the rate's grid after the write slot's execution started
    // (NextDueOnGrid), about one rate later. Advises of one rate share the grid, so those made together are
    // due together, and a batch's members, which share its started time, stay due together.
    void Schedule();

private:
    // The due time: the rate's grid's first instant after started.
    void ScheduleFrom(std::int64_t started);
    // Under the task lock: false when the advise is finished, else takes a hold on the pending count.
    bool HoldUnlessFinished();
    // Releases a hold or a pass.
    void DropPending();
    // The end of every cycle: queue again through the device (parked instead after an overflow, when the
    // advise has a consumer), drop the hold, count the cycle.
    void Requeue(bool overflowed = false);
    // Parks the advise in its manager with the pass and queued time of a queueing; it goes back at once when
    // a slot has come free or a stop has come meanwhile. False (nothing done) without a manager to park in.
    bool Park(CDevice& device);
    bool SameAsPrevious();

    DWORD rate_;
    // Counter ticks; kDueOnQueueing until the first cycle has been scheduled.
    static constexpr std::int64_t kDueOnQueueing = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> dueAt_{kDueOnQueueing};
    std::int64_t lastDuration_ = 0;
    bool onChange_;
    bool firstReportPending_ = true;
    bool overflowReported_ = false;
    std::atomic<bool> inBatch_{false};
    bool counted_ = false;  // under the task lock
    std::shared_ptr<std::atomic<bool>> batchStopNotice_;  // under the task lock
    std::shared_ptr<ParkedAdvises> parkedIn_;             // under the task lock: set while parked
    std::atomic<DWORD> cycleCount_{0};
    std::atomic<DWORD> unitWord_{0};
};

}  // namespace qy
