/*
 * Stores each id under the lock before waking the waiter outside it, so a woken thread finds the
 * id already in the list.
 */
#include "framework/tasks/task_done_watch.h"

#include <mutex>

#include "framework/completions/client.h"

namespace qy {

void TaskDoneWatch::Add(DWORD taskId) {
    {
        std::lock_guard guard(lock_);
        done_.push_back(taskId);
    }
    if (waiter_) {
        waiter_->Wake();
    }
}

void TaskDoneWatch::TakeInto(std::vector<DWORD>& done) {
    std::lock_guard guard(lock_);
    done.insert(done.end(), done_.begin(), done_.end());
    done_.clear();
}

}  // namespace qy
