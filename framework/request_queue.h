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
// holds the queue's lock only for its own list work; GetTimeToDue is called under it (and takes no lock).
// Tasks are released outside the lock.
#include <deque>

#include "framework/task.h"
#include "framework/time_base.h"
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
    // Appends the task and sets the event.
    virtual void Add(CTask* task);
    // Removes the first entry for the task; resets the event when the list is then empty. TRUE when found.
    virtual BOOL Remove(CTask* task);
    // Waits up to timeoutMs for the stop event or the queue event (the stop event first); on the queue
    // event returns the first task. Empty on stop, time-out or an empty list.
    virtual TaskRef WaitNext(Event& stop, DWORD timeoutMs);
    // Removes and returns the first entry (empty when none), leaving the event alone: for a consumer that is
    // draining at stop.
    TaskRef RemoveHead();

    bool IsEmpty();

protected:
    // Under lock_: removes the entry at position, sets the event when entries remain, else resets it.
    TaskRef TakeAt(std::deque<TaskRef>::iterator position);

    QueueEvent event_;  // under lock_
    CriticalSection lock_;
    std::deque<TaskRef> list_;
};

class CCommRsrcRequestQueue : public CRequestQueue {
public:
    // The scheduler. Waits for the stop event or the queue event, then scans in list order: the first task
    // whose GetTimeToDue is 0 or less is returned; else the first task with a stop to report
    // (IsStopPending: a stopped task, or a batch advise with a stopped member), so that a stopped advise
    // leaves at once rather than at its due time. Nothing found: with a finite timeoutMs returns
    // empty; with INFINITE sleeps until the nearest due time (rounded up to the millisecond) or until the
    // event is set, and scans again. Empty only on stop (or a finite time-out).
    TaskRef WaitNext(Event& stop, DWORD timeoutMs) override;

private:
    // Under lock_: the task to hand out now, or empty with nearestDue := the smallest time to due.
    TaskRef ScanLocked(std::int64_t& nearestDue);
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
    // The oldest request without waiting (empty when none); the event is left alone.
    CCBCompletionRequest RemoveHead();

private:
    void Append(CCBCompletionRequest request);
    CCBCompletionRequest TakeOldestLocked();

    QueueEvent event_;  // under lock_
    CriticalSection lock_;
    std::deque<CCBCompletionRequest> list_;
};

}  // namespace qy
