#pragma once
// The queues that hand work from one thread to another.
//   CRequestQueue           first in, first out, with an event that is set while tasks may be waiting.
//   CCommRsrcRequestQueue   a communication manager's queue: hands its worker the first task that is due,
//                           else the first stopped task, and otherwise sleeps until the nearest due time.
//   CCBCompletionQueue      results travelling from the workers to the one asynchronous-callback thread.
// The queues hold counted references, so a task stays alive while it is queued whatever its counts say.
//
// Threads: Add, Remove and Signal come from caller threads (queueing, Stop) and from the worker
// (re-queueing advises, batch building); WaitNext runs only in the queue's one consumer. Each operation
// holds the queue's lock only for its own list work; GetTimeToDue and IsStopPending are called under it (and
// take no lock).
// Tasks are released outside the lock.
#include <cstdint>
#include <deque>
#include <map>
#include <queue>
#include <unordered_map>
#include <vector>

#include "framework/tasks/task.h"
#include "framework/base/time_base.h"
#include "platform/win32/sync.h"
#include "platform/win32/types.h"

namespace qy {

// A queue's manual-reset event, remembering its state so that setting a set event or resetting a reset
// one costs no system call. Used under the owning queue's lock.
class QueueEvent {
public:
    void Set() {
        if (!set_) {
            event_.Set();
            set_ = true;
        }
    }
    void Reset() {
        if (set_) {
            event_.Reset();
            set_ = false;
        }
    }
    Event* Waitable() { return &event_; }

private:
    Event event_{Event::Kind::ManualReset};
    bool set_ = false;
};

class CRequestQueue {
public:
    // Throws StatusError(32836) when the event cannot be created.
    CRequestQueue();
    virtual ~CRequestQueue();
    CRequestQueue(const CRequestQueue&) = delete;
    CRequestQueue& operator=(const CRequestQueue&) = delete;

    // Sets the event (wakes the consumer).
    virtual void Signal();
    // Wakes the consumer for task, which has just been stopped. Base: Signal.
    virtual void SignalStopped(CTask* task);
    // The task's due time may have moved while it is queued (a batch restoring a member's queued time).
    // Base: nothing (the plain queue has no schedule).
    virtual void Reschedule(CTask* task);
    // Appends the task and sets the event.
    virtual void Add(CTask* task);
    // Removes the first entry for the task; resets the event when the list is then empty. TRUE when found.
    virtual BOOL Remove(CTask* task);
    // Waits up to timeoutMs for the stop event or the queue event (the stop event first); on the queue
    // event returns the first task. Empty on stop, time-out or an empty list.
    virtual TaskRef WaitNext(Event& stop, DWORD timeoutMs);
    // Removes and returns the first entry (empty when none), leaving the event alone: for a consumer that is
    // draining at stop. Under the lock, like every other operation: threads still queue while the drain runs
    // (parked advises going back, completions queueing advises again), and a loop of a unit's own drains
    // through CCommMgr::DrainAndEnd, which pops one entry at a time with it.
    virtual TaskRef RemoveHead();

    virtual bool IsEmpty();
    // The task has an entry: it is queued, not only listed on its device (which happens first).
    virtual bool Contains(CTask* task);

protected:
    // Under lock_: removes the entry at position, sets the event when entries remain, else resets it.
    TaskRef TakeAt(std::deque<TaskRef>::iterator position);

    QueueEvent event_;  // under lock_
    CriticalSection lock_;
    std::deque<TaskRef> list_;
};

class CCommRsrcRequestQueue : public CRequestQueue {
public:
    // The scheduler. Each pass reads the clock once and hands out, in queueing order, the first task that
    // is due (GetTimeToDue, taken when the task is queued, is below one millisecond: the schedule's
    // resolution, so advises due within the same millisecond go out in one wake); else the first task with
    // a stop to report (IsStopPending: a stopped task, or a batch advise with a stopped member), so that a
    // stopped advise leaves at once rather than at its due time. The stop event wins over both. Nothing
    // found: with a finite timeoutMs waits once for the queue event and passes again; with INFINITE sleeps
    // until the nearest due time or until something earlier is queued or stopped. Empty only on stop (or a
    // finite time-out).
    //
    // Cost: Add, Remove and each hand-out are O(log n) (a heap keyed by due time, a heap of due tasks in
    // queueing order, an index by task). A stop is found through SignalStopped in O(log n); a bare Signal,
    // or a stop of a task that is not queued itself (a batch member), costs one pass over the queue.
    // A finite wait also ends at the nearest due time (the task is then handed out), and at a Nudge.
    TaskRef WaitNext(Event& stop, DWORD timeoutMs) override;
    // Ends the consumer's finite wait, or the next one, with nothing when no task is due: a unit's worker
    // that also waits for its library's completions is woken by them through this, without a pass over the
    // queue. Any thread; O(1).
    void Nudge();
    void Signal() override;
    void SignalStopped(CTask* task) override;
    void Reschedule(CTask* task) override;
    void Add(CTask* task) override;
    BOOL Remove(CTask* task) override;
    TaskRef RemoveHead() override;
    bool IsEmpty() override;
    bool Contains(CTask* task) override;

private:
    using Sequence = std::uint64_t;  // queueing order
    struct Entry {
        TaskRef task;
        std::int64_t due;  // counter ticks
    };
    struct DueKey {
        std::int64_t due;
        Sequence sequence;
        bool operator>(const DueKey& other) const {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };
    template <class T>
    using MinHeap = std::priority_queue<T, std::vector<T>, std::greater<T>>;

    // Under lock_. Heap entries are checked against entries_ when they surface (an entry taken or
    // rescheduled leaves its old keys behind).
    TaskRef NextLocked(std::int64_t now, std::int64_t& nearestDue);
    void PushDueLocked(Sequence sequence, const Entry& entry);
    TaskRef TakeLocked(Sequence sequence);
    void CollectStoppedLocked();
    // Under lock_: whether a consumer asleep until wakeAt_ must be woken for something due at due (it then
    // counts as awake). The caller sets the event through Wake once lock_ is gone, so that the consumer it
    // wakes does not at once block on the lock its waker still holds.
    bool WakeLocked(std::int64_t due);
    void Wake(bool wake);

    std::map<Sequence, Entry> entries_;                    // under lock_, in queueing order
    std::unordered_multimap<CTask*, Sequence> index_;      // under lock_
    MinHeap<DueKey> byDue_;                                // under lock_, not yet due
    MinHeap<Sequence> due_;                                // under lock_, due, in queueing order
    MinHeap<Sequence> stopped_;                            // under lock_, stop candidates in queueing order
    Sequence nextSequence_ = 0;                            // under lock_
    bool scanForStops_ = false;                            // under lock_: a Signal named no task
    bool sleeping_ = false;                                // under lock_: the consumer waits on event_
    bool nudged_ = false;                                  // under lock_: a Nudge the consumer has not seen
    std::int64_t wakeAt_ = 0;                              // under lock_: the due time it sleeps until
};

// One undelivered result: a data request (status 0: the result is in the task's read slot) or an error
// request (status not 0, reported without data, with its time).
struct CCBCompletionRequest {
    TaskRef task;
    DWORD status = 0;
    CTimeStamp time;

    bool IsData() const noexcept { return status == 0; }
    explicit operator bool() const noexcept { return static_cast<bool>(task); }
};

class CCBCompletionQueue {
public:
    // Throws StatusError(32836) when the event cannot be created.
    CCBCompletionQueue();
    CCBCompletionQueue(const CCBCompletionQueue&) = delete;
    CCBCompletionQueue& operator=(const CCBCompletionQueue&) = delete;

    void AddData(CTask* task);
    void AddError(CTask* task, DWORD status, CTimeStamp time);
    // Waits without limit for the stop event or a request; the oldest request, or an empty one on stop.
    CCBCompletionRequest WaitNext(Event& stop);
    // The same wait, then every waiting request at once, oldest first, appended to taken: one wake and one
    // lock for a whole burst of results. False on stop (taken untouched).
    bool WaitAll(Event& stop, std::deque<CCBCompletionRequest>& taken);
    // The oldest request without waiting (empty when none); the event is left alone.
    CCBCompletionRequest RemoveHead();

private:
    // Appends under lock_ and sets the event after it, so that the consumer it wakes does not at once block
    // on the lock its waker still holds; only the append that finds no wake on its way sets it.
    void Append(CCBCompletionRequest request);
    // Under lock_: the consumer takes what is queued; the next append wakes it again.
    void ResetLocked();
    CCBCompletionRequest TakeOldestLocked();

    Event event_{Event::Kind::ManualReset};
    CriticalSection lock_;
    std::deque<CCBCompletionRequest> list_;  // under lock_
    bool signalled_ = false;                 // under lock_: the event is set, or an append is setting it
};

}  // namespace qy
