#pragma once
// ParkedAdvises: the advises of one communication manager that wait for a free result slot. An advise
// whose ring is full (its consumer is behind) reports 32807 once and would only fail again at every cycle
// until the consumer frees a slot; rather than keep it in the queue (or stall the worker), the worker
// parks it here, and the consumer's ConsumeSlot, or a Stop, puts it back into the queue. The park holds the
// queue pass the advise's next queueing would hold, so a stopped parked advise is never reported done
// before its final result; it keeps the queued time of the cycle that overflowed, so back in the queue it
// is due on its schedule, or at once when that has passed.
//
// Lifetime: the manager owns one and shares it with each advise parked in it, so a consumer that frees a
// slot never reaches a manager that is gone. When the worker stops it closes the record (Close) and ends
// every parked advise like a queued one; from then on Resume does nothing.
//
// Threads and locks: Park and Close run in the manager's worker; Resume in any thread. The record's lock is
// held by Resume while it lists the advise on its device and queues it (device list lock, the manager's
// end and queue locks inside it), and is never held while a task lock is taken or a completion runs.
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/tasks/task.h"
#include "platform/win32/sync.h"

namespace qy {

class CCommMgr;

class ParkedAdvises {
public:
    explicit ParkedAdvises(CCommMgr& manager) : manager_(&manager) {}
    ParkedAdvises(const ParkedAdvises&) = delete;
    ParkedAdvises& operator=(const ParkedAdvises&) = delete;

    // The worker: keeps task (a counted reference) until Resume or Close. False when closed.
    bool Park(CTask* task);
    // Any thread: when task is parked here, takes it out, lists it on its device and hands it to the
    // manager's queue with the pass and queued time it was parked with. Otherwise nothing.
    void Resume(CTask* task);
    // The worker, at stop: nothing is parked or resumed from now on; returns what was parked.
    std::vector<TaskRef> Close();
    // The worker starts again.
    void Reopen(CCommMgr& manager);

    std::size_t Count();

private:
    CriticalSection lock_;
    CCommMgr* manager_;  // under lock_; null once closed
    std::unordered_map<CTask*, TaskRef> parked_;  // under lock_
};

}  // namespace qy
