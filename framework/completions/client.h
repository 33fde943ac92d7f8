#pragma once
// CClient: the record the framework keeps for each thread that calls the device server. A task remembers
// the client of the thread that created it; synchronous-callback completions park their results in that
// client's request list, and the thread collects them in Wait or WaitForGroup, so the host's callback runs
// in the thread that asked for the data. Message completions without a window post to its thread id.
//
// Records follow threads: a thread's record is made the first time the thread creates a task (or the
// library entry attaches it) and detached when the thread ends. Records are shared: a task keeps its
// creator's record alive after the thread has gone. A detached record drops every undelivered result
// without calling back and releases it, and so does every result that arrives for it later, so the
// tasks, items and completions can still be cleared, destroyed and released.
//
// Threads: workers append requests; only the owning thread drains, and it never holds the record's lock
// while a callback runs (a callback may start and wait for tasks of its own). The process-wide list is
// guarded by its own lock, held only for insertion, removal and Find.
#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

#include "framework/completions/held_result.h"
#include "framework/managers/request_queue.h"
#include "framework/tasks/task.h"
#include "framework/base/time_base.h"
#include "platform/win32/sync.h"
#include "platform/win32/types.h"

namespace qy {

class CClient {
public:
    // Records the calling thread's process and thread ids. AttachCurrentThread makes the records that
    // count: it files them in the process-wide list that Find searches.
    CClient();
    virtual ~CClient();
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    // The first attached record with both ids, or null.
    static std::shared_ptr<CClient> Find(DWORD processId, DWORD threadId);
    // The calling thread's record, or null when it has none.
    static std::shared_ptr<CClient> Current();
    // The calling thread's record, made on first use (thread attach), and made anew when the thread's record
    // was detached meanwhile. Null only when it cannot be made.
    static std::shared_ptr<CClient> AttachCurrentThread();
    // Detaches the calling thread's record now (thread detach); also happens when the thread ends.
    static void DetachCurrentThread();

    DWORD ProcessId() const noexcept { return processId_; }
    DWORD ThreadId() const noexcept { return threadId_; }

    // A data request (the result is in the task's read slot). Any thread.
    void QueueRequest(CTask* task);
    // An error request. Any thread.
    void QueueError(CTask* task, DWORD status, CTimeStamp time);
    // A data request whose result was taken out of the task already (the older revision, held_result.h).
    // Any thread. At most kHeldResultsPerTask of one task wait: a newer one makes the oldest give way
    // (released undelivered), so a thread that waits seldom or never cannot pile up a fast advise's
    // results without bound; it receives the newest.
    void QueueHeld(CTask* task, HeldResult held);
    static constexpr std::size_t kHeldResultsPerTask = 16;
    // Delivers every queued request, oldest first, one at a time; the owning thread only. Returns 0.
    DWORD DispatchCallbacks();

    // Requests waiting for the owning thread's next dispatch.
    std::size_t QueuedRequests();

    // Leaves the list and drops the undelivered requests; later requests are dropped on arrival.
    void Detach();
    bool IsAttached();

    // A request arrived or a result of one of the thread's tasks was released: wakes the owning thread
    // when it is inside a wait (setting the event is a system call, so only then). Any thread; the owning
    // thread's own call does nothing (it looks again before it sleeps).
    void Wake();
    // The owning thread enters and leaves a wait (nested waits count). Between the two, every Wake after
    // the thread's last look at the tasks and requests reaches WaitForWake.
    void BeginWait();
    void EndWait();
    // The owning thread: waits up to timeoutMs for Wake.
    void WaitForWake(DWORD timeoutMs) { wake_.Wait(timeoutMs); }

private:
    struct Pending {
        CCBCompletionRequest request;
        std::optional<HeldResult> held;
    };
    using PendingList = std::list<Pending>;
    void Queue(Pending pending);
    bool TakeOldest(Pending& pending);

    DWORD processId_;
    DWORD threadId_;
    CriticalSection lock_;
    PendingList requests_;  // oldest first
    // The held results of each task in requests_, oldest first (under lock_).
    std::unordered_map<const CTask*, std::deque<PendingList::iterator>> held_;
    bool attached_ = true;
    Event wake_{Event::Kind::AutoReset};
    std::atomic<int> waits_{0};
};

// The work behind the exports Wait and WaitForGroup (no server-state lock here). Both deliver the calling
// thread's synchronous callbacks on every poll and poll at most every millisecond, waking early when a
// result for the calling thread arrives. timeoutMs 4294967295 waits without limit.
// Wait: 0 once the task is finished with a pending count of 0; 32828 on time-out (a time-out of 0 answers
// after one delivery); 32803 when the handle names no task.
DWORD WaitTask(DWORD task, DWORD timeoutMs);
// WaitForGroup: drops duplicate handles (keeping the first, lowering *count), then 32803 when a handle
// names no task; else waits until all tasks (waitAll, low byte read) or at least one have finished and
// writes the handles of the finished ones to the front of tasks, in the order found, with *count := their
// number: 0, or 32828 on time-out. A null array with a non-zero count, or a null count: 32803.
// Found means: those finished at the start, the last first; then each as it finishes (task_done_watch.h),
// so a wait costs its handle count once however often it wakes.
DWORD WaitForTasks(DWORD* tasks, DWORD* count, DWORD timeoutMs, BOOL waitAll);

}  // namespace qy
