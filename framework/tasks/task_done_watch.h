#pragma once
// TaskDoneWatch: how WaitForGroup learns which of its tasks are done without looking at every one of them
// on every wake. The waiting thread sets one watch on each task it waits for; a task that becomes done
// (finished with a pending count of 0) hands its id to its watch once and wakes the waiting thread, which
// on its next look takes the ids handed in since. A wait thus costs its handle count once, plus one step
// per task that finishes, however often it wakes.
//
// A task carries at most one watch (CTask::WatchDone); a second thread waiting for the same task at the
// same time looks at that task on each of its wakes instead.
//
// Threads: Add from any thread (the one that released the task's last pass); TakeInto from the waiting
// thread only. The lock is held only for the list itself.
#include <memory>
#include <utility>
#include <vector>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

namespace qy {

class CClient;

class TaskDoneWatch {
public:
    // waiter: the waiting thread's record, woken by Add (none: the waiter polls).
    explicit TaskDoneWatch(std::shared_ptr<CClient> waiter) : waiter_(std::move(waiter)) {}
    TaskDoneWatch(const TaskDoneWatch&) = delete;
    TaskDoneWatch& operator=(const TaskDoneWatch&) = delete;

    // A watched task is done.
    void Add(DWORD taskId);
    // Appends the ids added since the last call, in the order they were added.
    void TakeInto(std::vector<DWORD>& done);

private:
    std::shared_ptr<CClient> waiter_;
    CriticalSection lock_;
    std::vector<DWORD> done_;  // under lock_
};

}  // namespace qy
