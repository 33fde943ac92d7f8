/*
 * Passes tasks and completion requests between threads through lists guarded by a lock and paired
 * with an event. Producers append and set the event under the lock. Consumers wait on a stop event
 * together with the queue's event, then check the list again under the lock, because a set event
 * does not prove that an entry is there. The plain queue hands out its oldest entry, while the
 * communication queue chooses by due time.
 */
#include "framework/request_queue.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <system_error>

#include "framework/status_codes.h"
#include "framework/status_error.h"

namespace qy {
namespace {

// The scheduler's search for the nearest due time starts here, so an empty queue still wakes now and then.
constexpr std::int64_t kFarthestDue = 4294967295;

// Milliseconds until a due time, rounded up so the worker never wakes just before it and spins.
DWORD MillisecondsUntil(std::int64_t ticks) {
    // At least 1, so the division below cannot be by zero.
    const std::int64_t perMs = std::max<std::int64_t>(TicksPerMillisecond(), 1);
    // With 10000 ticks per millisecond, 15000 ticks give (15000 + 9999) / 10000 = 2.
    const std::int64_t ms = (ticks + perMs - 1) / perMs;
    // The upper bound stays one below INFINITE, so a distant due time can never turn into an
    // endless wait.
    return static_cast<DWORD>(std::clamp<std::int64_t>(ms, 0, INFINITE - 1));
}

}  // namespace

// Only a function try block can catch what the members' constructors throw; the system error
// leaves as a status error instead.
CRequestQueue::CRequestQueue() try {
} catch (const std::system_error&) {
    ThrowStatus(status::kOperatingSystemError);
}

CRequestQueue::~CRequestQueue() = default;

void CRequestQueue::Signal() {
    std::lock_guard guard(lock_);
    event_.Set();
}

void CRequestQueue::Add(CTask* task) {
    std::lock_guard guard(lock_);
    list_.emplace_back(task);
    event_.Set();
}

BOOL CRequestQueue::Remove(CTask* task) {
    // Declared before the guard, so the queue's reference is dropped after the lock is released.
    TaskRef removed;
    std::lock_guard guard(lock_);
    auto found = std::find_if(list_.begin(), list_.end(), [task](const TaskRef& entry) { return entry.get() == task; });
    if (found == list_.end()) {
        return FALSE;
    }
    removed = std::move(*found);
    list_.erase(found);
    if (list_.empty()) {
        event_.Reset();
    }
    return TRUE;
}

// The caller must hold the lock. The event is left matching the list, set while entries remain so
// that the next wait returns at once.
TaskRef CRequestQueue::TakeAt(std::deque<TaskRef>::iterator position) {
    TaskRef task = std::move(*position);
    list_.erase(position);
    if (list_.empty()) {
        event_.Reset();
    } else {
        event_.Set();
    }
    return task;
}

TaskRef CRequestQueue::WaitNext(Event& stop, DWORD timeoutMs) {
    if (waitAny({&stop, event_.Waitable()}, timeoutMs) != 1) {
        return {};
    }
    std::lock_guard guard(lock_);
    // The event can be set with nothing queued, after Signal or after RemoveHead, which leaves the
    // event alone. Resetting it here keeps the next wait from waking for nothing.
    if (list_.empty()) {
        event_.Reset();
        return {};
    }
    return TakeAt(list_.begin());
}

TaskRef CRequestQueue::RemoveHead() {
    std::lock_guard guard(lock_);
    if (list_.empty()) {
        return {};
    }
    TaskRef task = std::move(list_.front());
    list_.pop_front();
    return task;
}

bool CRequestQueue::IsEmpty() {
    std::lock_guard guard(lock_);
    return list_.empty();
}

// The first entry in queue order that is due wins, even over an earlier one with a stop pending;
// the first stopping entry is taken only when none is due. For times to due of 500 and 200 with no
// stop pending, nothing is taken and nearestDue is 200.
TaskRef CCommRsrcRequestQueue::ScanLocked(std::int64_t& nearestDue) {
    nearestDue = kFarthestDue;
    auto stopped = list_.end();
    for (auto entry = list_.begin(); entry != list_.end(); ++entry) {
        const std::int64_t timeToDue = (*entry)->GetTimeToDue();
        if (timeToDue <= 0) {
            return TakeAt(entry);
        }
        nearestDue = std::min(nearestDue, timeToDue);
        if (stopped == list_.end() && (*entry)->IsStopPending()) {
            stopped = entry;
        }
    }
    return stopped != list_.end() ? TakeAt(stopped) : TaskRef();
}

TaskRef CCommRsrcRequestQueue::WaitNext(Event& stop, DWORD timeoutMs) {
    DWORD wait = timeoutMs;
    for (;;) {
        const int woken = waitAny({&stop, event_.Waitable()}, wait);
        if (woken == 0) {
            return {};
        }
        // A timeout leads to a scan as well, since a task becoming due sets no event.
        if (woken != 1 && woken != kWaitTimeout) {
            continue;
        }
        std::lock_guard guard(lock_);
        std::int64_t nearestDue = 0;
        if (TaskRef task = ScanLocked(nearestDue)) {
            return task;
        }
        // A finite timeout gets an empty answer after one fruitless scan; only an INFINITE caller
        // goes back to sleep, until the nearest due time.
        if (timeoutMs != INFINITE) {
            return {};
        }
        // Add and Signal set the event under this lock, so nothing queued after the scan is missed.
        event_.Reset();
        wait = MillisecondsUntil(nearestDue);
    }
}

CCBCompletionQueue::CCBCompletionQueue() try {
} catch (const std::system_error&) {
    ThrowStatus(status::kOperatingSystemError);
}

void CCBCompletionQueue::Append(CCBCompletionRequest request) {
    std::lock_guard guard(lock_);
    list_.push_back(std::move(request));
    event_.Set();
}

CCBCompletionRequest CCBCompletionQueue::TakeOldestLocked() {
    CCBCompletionRequest request = std::move(list_.front());
    list_.pop_front();
    return request;
}

void CCBCompletionQueue::AddData(CTask* task) { Append({TaskRef(task), status::kSuccess, {}}); }

void CCBCompletionQueue::AddError(CTask* task, DWORD status, CTimeStamp time) {
    Append({TaskRef(task), status, time});
}

CCBCompletionRequest CCBCompletionQueue::WaitNext(Event& stop) {
    if (waitAny({&stop, event_.Waitable()}, INFINITE) != 1) {
        return {};
    }
    std::lock_guard guard(lock_);
    // The entry about to be taken is the last one, or RemoveHead has already emptied the list
    // without touching the event.
    if (list_.size() <= 1) {
        event_.Reset();
    }
    return list_.empty() ? CCBCompletionRequest{} : TakeOldestLocked();
}

CCBCompletionRequest CCBCompletionQueue::RemoveHead() {
    std::lock_guard guard(lock_);
    return list_.empty() ? CCBCompletionRequest{} : TakeOldestLocked();
}

}  // namespace qy
