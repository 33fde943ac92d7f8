/*
 * Holds tasks between the threads that queue them and the one that serves them, and carries
 * finished ones onward as completion requests. The base queue hands tasks out in arrival order.
 * The resource queue hands out a task once it is due, or earlier when its stop is pending, and
 * sleeps no longer than the nearest due time. Its entries are owned in one map keyed by sequence;
 * the heaps beside it hold only keys, which may be stale and are checked against the map when they
 * surface. State changes under the queue's lock, and methods ending in Locked expect it held.
 */
#include "framework/managers/request_queue.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <mutex>
#include <system_error>

#include "framework/base/due_time.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"

namespace qy {
namespace {

// The scheduler's search for the nearest due time starts here, so an empty queue still wakes now and then.
constexpr std::int64_t kFarthestDue = 4294967295;

// Whole milliseconds until a due time at least one millisecond away: the pass after the wait finds the
// task due, since anything due within the current millisecond is served.
DWORD WholeMillisecondsUntil(std::int64_t ticks) {
    // The lower bound keeps a remainder under one millisecond, which divides to 0, from becoming a
    // wait that does not sleep. The upper bound keeps a distant due time from reading as INFINITE,
    // a wait without end.
    return static_cast<DWORD>(std::clamp<std::int64_t>(ticks / DueResolution(), 1, INFINITE - 1));
}

}  // namespace

// The function try block also catches what a member's constructor throws, which a try inside the
// body could not.
CRequestQueue::CRequestQueue() try {
} catch (const std::system_error&) {
    ThrowStatus(status::kOperatingSystemError);
}

CRequestQueue::~CRequestQueue() = default;

void CRequestQueue::Signal() {
    std::lock_guard guard(lock_);
    event_.Set();
}

void CRequestQueue::SignalStopped(CTask*) { Signal(); }

// Nothing to do: this queue serves by arrival and keeps no due times.
void CRequestQueue::Reschedule(CTask*) {}

void CRequestQueue::Add(CTask* task) {
    std::lock_guard guard(lock_);
    list_.emplace_back(task);
    // Set under the lock, so that a reset made for an empty list cannot wipe out the signal for
    // this entry.
    event_.Set();
}

BOOL CRequestQueue::Remove(CTask* task) {
    // Declared before the guard and so destroyed after it: the reference is dropped with the lock
    // already released. Only the first entry of a task queued more than once is removed.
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

// Needs the lock held and a valid position. The event is left matching the list: set while tasks
// remain, reset once it is empty.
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
    // RemoveHead leaves the event set even when it takes the last task, so a wake can find
    // nothing; the reset here stops that from repeating. Callers see an empty reference for this,
    // for a time-out and for a stop alike.
    if (list_.empty()) {
        event_.Reset();
        return {};
    }
    return TakeAt(list_.begin());
}

bool CRequestQueue::Contains(CTask* task) {
    std::lock_guard guard(lock_);
    return std::any_of(list_.begin(), list_.end(), [task](const TaskRef& entry) { return entry.get() == task; });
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

// True means the caller must set the event. Clearing sleeping_ lets only the first caller per
// sleep do so: with wakeAt_ at 5000, a due time of 3000 wakes the consumer, and 2000 right after
// does not, since the coming pass sees both entries.
bool CCommRsrcRequestQueue::WakeLocked(std::int64_t due) {
    if (sleeping_ && due < wakeAt_) {
        sleeping_ = false;
        return true;
    }
    return false;
}

void CCommRsrcRequestQueue::Wake(bool wake) {
    if (wake) {
        event_.Waitable()->Set();
    }
}

void CCommRsrcRequestQueue::PushDueLocked(Sequence sequence, const Entry& entry) {
    // Keys left behind by taken or rescheduled entries surface only at their due time; a heap grown well
    // past the queue is rebuilt so they cannot pile up.
    if (byDue_.size() > 2 * entries_.size() + 64) {
        byDue_ = {};
        for (const auto& [queued, kept] : entries_) {
            byDue_.push({kept.due, queued});
        }
        // No push is needed here: callers store the entry and its due time in the map first, so
        // the rebuild has already included it. With 10 entries it happens once the heap holds more
        // than 84 keys.
        return;
    }
    byDue_.push({entry.due, sequence});
}

void CCommRsrcRequestQueue::Add(CTask* task) {
    bool wake = false;
    std::unique_lock guard(lock_);
    const Sequence sequence = nextSequence_++;
    const std::int64_t due = CTimeStamp::Now().Count() + task->GetTimeToDue();
    const Entry& entry = entries_.emplace(sequence, Entry{TaskRef(task), due}).first->second;
    index_.emplace(task, sequence);
    PushDueLocked(sequence, entry);
    // A task can be stopped before it is queued; without this its stop would go unnoticed until
    // the due time or the next scan.
    if (task->IsStopPending()) {
        stopped_.push(sequence);
        wake = WakeLocked(std::numeric_limits<std::int64_t>::min());
    }
    // The call comes first and the earlier answer is kept: after a wake for the stop, this call
    // returns false because sleeping_ is already cleared.
    wake = WakeLocked(due) || wake;
    guard.unlock();
    Wake(wake);
}

// Moves every queued entry of the task and does nothing when there is none. The old key stays in
// byDue_ and is discarded later because its due time no longer matches. A move to a later time
// does not wake the consumer, which at worst makes one pass at the old time.
void CCommRsrcRequestQueue::Reschedule(CTask* task) {
    std::unique_lock guard(lock_);
    const auto [first, last] = index_.equal_range(task);
    if (first == last) {
        return;
    }
    const std::int64_t due = CTimeStamp::Now().Count() + task->GetTimeToDue();
    for (auto listed = first; listed != last; ++listed) {
        Entry& entry = entries_.at(listed->second);
        if (entry.due != due) {
            entry.due = due;
            PushDueLocked(listed->second, entry);
        }
    }
    const bool wake = WakeLocked(due);
    guard.unlock();
    Wake(wake);
}

void CCommRsrcRequestQueue::Signal() {
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        // No task is named, so the next pass that finds nothing due has to look through all
        // entries for stops.
        scanForStops_ = true;
        wake = WakeLocked(std::numeric_limits<std::int64_t>::min());
    }
    Wake(wake);
}

void CCommRsrcRequestQueue::SignalStopped(CTask* task) {
    std::unique_lock guard(lock_);
    const auto [first, last] = index_.equal_range(task);
    // A task that is not queued itself may be the member of a queued batch, which now has a stop to report.
    scanForStops_ = scanForStops_ || first == last || stopped_.size() > 2 * entries_.size() + 64;
    // A queued task's own sequences are enough, which spares the scan. Pushing one twice does no
    // harm, as NextLocked checks each again before taking it.
    if (!scanForStops_) {
        for (auto listed = first; listed != last; ++listed) {
            stopped_.push(listed->second);
        }
    }
    const bool wake = WakeLocked(std::numeric_limits<std::int64_t>::min());
    guard.unlock();
    Wake(wake);
}

// The sequence must be in the map. Only this entry's index pair goes, so other queueings of the
// same task stay; keys left in the heaps are skipped once their sequence is no longer found.
TaskRef CCommRsrcRequestQueue::TakeLocked(Sequence sequence) {
    auto entry = entries_.find(sequence);
    TaskRef task = std::move(entry->second.task);
    entries_.erase(entry);
    const auto [first, last] = index_.equal_range(task.get());
    for (auto listed = first; listed != last; ++listed) {
        if (listed->second == sequence) {
            index_.erase(listed);
            break;
        }
    }
    return task;
}

BOOL CCommRsrcRequestQueue::Remove(CTask* task) {
    TaskRef removed;
    std::lock_guard guard(lock_);
    const auto [first, last] = index_.equal_range(task);
    if (first == last) {
        return FALSE;
    }
    // Sequences only grow, so the smallest is the entry queued first; later queueings of the task
    // remain.
    Sequence earliest = first->second;
    for (auto listed = first; listed != last; ++listed) {
        earliest = std::min(earliest, listed->second);
    }
    removed = TakeLocked(earliest);
    return TRUE;
}

TaskRef CCommRsrcRequestQueue::RemoveHead() {
    std::lock_guard guard(lock_);
    return entries_.empty() ? TaskRef() : TakeLocked(entries_.begin()->first);
}

bool CCommRsrcRequestQueue::IsEmpty() {
    std::lock_guard guard(lock_);
    return entries_.empty();
}

bool CCommRsrcRequestQueue::Contains(CTask* task) {
    std::lock_guard guard(lock_);
    return index_.contains(task);
}

void CCommRsrcRequestQueue::CollectStoppedLocked() {
    scanForStops_ = false;
    // Starting afresh also drops stale and repeated sequences, which bounds the heap again.
    stopped_ = {};
    for (const auto& [sequence, entry] : entries_) {
        if (entry.task->IsStopPending()) {
            stopped_.push(sequence);
        }
    }
}

// Due tasks go before stopped ones that are not yet due. nearestDue is written only when no task
// is returned, with the maximum value standing for an empty queue.
TaskRef CCommRsrcRequestQueue::NextLocked(std::int64_t now, std::int64_t& nearestDue) {
    while (!byDue_.empty() && IsDue(byDue_.top().due - now)) {
        const DueKey key = byDue_.top();
        byDue_.pop();
        // A key counts only while its due time is still the entry's. If entry 7 moved from 5000 to
        // 3000, the key for 3000 passes and the one for 5000 is dropped. The pick among due
        // entries then goes by sequence, not by due time.
        if (auto entry = entries_.find(key.sequence); entry != entries_.end() && entry->second.due == key.due) {
            due_.push(key.sequence);
        }
    }
    for (; !due_.empty(); due_.pop()) {
        // An entry rescheduled to later since it became due comes back through its new key.
        if (auto entry = entries_.find(due_.top()); entry != entries_.end() && IsDue(entry->second.due - now)) {
            due_.pop();
            return TakeLocked(entry->first);
        }
    }
    if (scanForStops_) {
        CollectStoppedLocked();
    }
    for (; !stopped_.empty(); stopped_.pop()) {
        auto entry = entries_.find(stopped_.top());
        if (entry != entries_.end() && entry->second.task->IsStopPending()) {
            stopped_.pop();
            return TakeLocked(entry->first);
        }
    }
    // Stale keys are cleared off the top so that the sleep is measured to an entry that still
    // exists.
    while (!byDue_.empty()) {
        auto entry = entries_.find(byDue_.top().sequence);
        if (entry != entries_.end() && entry->second.due == byDue_.top().due) {
            break;
        }
        byDue_.pop();
    }
    nearestDue = byDue_.empty() ? std::numeric_limits<std::int64_t>::max() : byDue_.top().due;
    return {};
}

// Makes a bounded WaitNext return empty before its time-out. The flag lasts until such a call
// finds no task to hand out; a wait with INFINITE only makes an extra pass.
void CCommRsrcRequestQueue::Nudge() {
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        nudged_ = true;
        wake = WakeLocked(std::numeric_limits<std::int64_t>::min());
    }
    Wake(wake);
}

TaskRef CCommRsrcRequestQueue::WaitNext(Event& stop, DWORD timeoutMs) {
    // A bounded call sleeps at most once: after any wake it returns a task or an empty reference,
    // possibly before its time-out. With INFINITE it loops until a task or the stop comes.
    bool waited = false;
    for (;;) {
        // The stop wins over work that is ready.
        if (stop.IsSet()) {
            return {};
        }
        DWORD wait = timeoutMs;
        {
            std::lock_guard guard(lock_);
            // While the consumer is awake, producers need not set the event; this pass sees what
            // they added under the lock.
            sleeping_ = false;
            const std::int64_t now = CTimeStamp::Now().Count();
            std::int64_t nearestDue = 0;
            if (TaskRef task = NextLocked(now, nearestDue)) {
                return task;
            }
            if (timeoutMs != INFINITE && (waited || nudged_)) {
                nudged_ = false;
                return {};
            }
            // Add, Signal and the rest decide under this lock to wake the consumer and set the event after
            // it, so nothing after this pass is missed: a wake decided before this reset comes at worst as
            // one pass too many. The event is reset without QueueEvent's remembered state, which those
            // later sets bypass.
            event_.Waitable()->Reset();
            sleeping_ = true;
            wakeAt_ = nearestDue;
            const bool none = nearestDue == std::numeric_limits<std::int64_t>::max();
            const DWORD untilDue = WholeMillisecondsUntil(none ? kFarthestDue : nearestDue - now);
            // With a time-out of 100 ms and the nearest task due in 40 ms, the wait is 40 ms, and
            // the second pass takes that task.
            wait = timeoutMs == INFINITE ? untilDue : std::min(timeoutMs, untilDue);
        }
        waited = true;
        if (waitAny({&stop, event_.Waitable()}, wait) == 0) {
            return {};
        }
    }
}

CCBCompletionQueue::CCBCompletionQueue() try {
} catch (const std::system_error&) {
    ThrowStatus(status::kOperatingSystemError);
}

void CCBCompletionQueue::Append(CCBCompletionRequest request) {
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        list_.push_back(std::move(request));
        // Only the request that finds the queue unsignalled sets the event; later ones rely on
        // that signal until a consumer resets it.
        wake = !signalled_;
        signalled_ = true;
    }
    if (wake) {
        event_.Set();
    }
}

void CCBCompletionQueue::ResetLocked() {
    signalled_ = false;
    event_.Reset();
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
    if (waitAny({&stop, &event_}, INFINITE) != 1) {
        return {};
    }
    std::lock_guard guard(lock_);
    // Checked before taking: with at most one request listed, the list is empty afterwards. With
    // more, the signal stays for those behind the oldest.
    if (list_.size() <= 1) {
        ResetLocked();
    }
    return list_.empty() ? CCBCompletionRequest{} : TakeOldestLocked();
}

// False leaves taken untouched. True may still add nothing, if RemoveHead emptied the list after
// the signal.
bool CCBCompletionQueue::WaitAll(Event& stop, std::deque<CCBCompletionRequest>& taken) {
    if (waitAny({&stop, &event_}, INFINITE) != 1) {
        return false;
    }
    std::lock_guard guard(lock_);
    ResetLocked();
    if (taken.empty()) {
        taken.swap(list_);
    } else {
        // Requests the caller still holds stay in front, so the order of arrival is kept.
        std::move(list_.begin(), list_.end(), std::back_inserter(taken));
        list_.clear();
    }
    return true;
}

// Does not wait and leaves the signal as it is, so a later WaitNext may return an empty request
// without a stop.
CCBCompletionRequest CCBCompletionQueue::RemoveHead() {
    std::lock_guard guard(lock_);
    return list_.empty() ? CCBCompletionRequest{} : TakeOldestLocked();
}

}  // namespace qy
