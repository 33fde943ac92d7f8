#include "framework/completions/client.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/completions/completion.h"
#include "framework/base/status_codes.h"
#include "framework/tasks/task_done_watch.h"
#include "platform/win32/thread.h"
#include "platform/win32/thread_attach.h"

namespace qy {
namespace {

// A thread's attachment: made on the thread's first use, deleted when the thread ends, which detaches the
// record (tasks may keep the record itself alive).
struct Attachment {
    std::shared_ptr<CClient> client = std::make_shared<CClient>();
    Attachment() = default;
    ~Attachment() { client->Detach(); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
};

// The process-wide list and the per-thread attachments. The attachments are declared last so they go
// first at unload, while the list they leave still exists.
struct ClientRegistry {
    CriticalSection lock;
    std::list<std::shared_ptr<CClient>> clients;
    PerThreadRecord<Attachment> attachments;
};

ClientRegistry& Registry() {
    static ClientRegistry registry;
    return registry;
}

// The calling thread inside Wait or WaitForGroup: results for it wake it while the scope lasts.
class WaitScope {
public:
    WaitScope() : client_(CClient::Current()) {
        if (client_) {
            client_->BeginWait();
        }
    }
    ~WaitScope() {
        if (client_) {
            client_->EndWait();
        }
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

    void Dispatch() {
        if (client_) {
            client_->DispatchCallbacks();
        }
    }
    // One poll: up to a millisecond, cut short when a result for the calling thread arrives.
    void Pause() {
        if (client_) {
            client_->WaitForWake(1);
        } else {
            ::Sleep(1);
        }
    }

private:
    std::shared_ptr<CClient> client_;
};

// The time-out of Wait and WaitForGroup on the performance counter.
class WaitDeadline {
public:
    explicit WaitDeadline(DWORD timeoutMs)
        : unlimited_(timeoutMs == INFINITE),
          limit_(static_cast<std::int64_t>(timeoutMs) * TicksPerMillisecond()),
          start_(CTimeStamp::Now()) {}
    bool Passed() const { return !unlimited_ && CTimeStamp::Now().Count() - start_.Count() >= limit_; }

private:
    bool unlimited_;
    std::int64_t limit_;
    CTimeStamp start_;
};

bool IsDone(CTask& task) { return task.IsFinished() && task.PendingCount() == 0; }

void Deliver(const CCBCompletionRequest& request, const std::optional<HeldResult>& held) {
    auto* completion = dynamic_cast<CCallbackCompletion*>(request.task->Completion());
    auto tell = [&](DWORD status, CTimeStamp time) {
        if (completion != nullptr) {
            completion->Invoke(request.task.get(), status, time);
        }
    };
    if (!held) {
        DeliverResult(request, tell);
        return;
    }
    const DeliveredResult result = TakeHeldResult(*request.task, *held);
    tell(result.status, result.time);
    FinishDelivery(*request.task);
}

// A held result's slot went back when it was taken: only the release is left.
void Drop(const CCBCompletionRequest& request, const std::optional<HeldResult>& held) {
    if (held) {
        FinishDelivery(*request.task);
    } else {
        DropResult(request);
    }
}

}  // namespace

CClient::CClient() : processId_(::GetCurrentProcessId()), threadId_(::GetCurrentThreadId()) {}

CClient::~CClient() = default;

std::shared_ptr<CClient> CClient::Find(DWORD processId, DWORD threadId) {
    ClientRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    for (const std::shared_ptr<CClient>& client : registry.clients) {
        if (client->processId_ == processId && client->threadId_ == threadId) {
            return client;
        }
    }
    return nullptr;
}

std::shared_ptr<CClient> CClient::Current() {
    Attachment* attachment = Registry().attachments.Find();
    return attachment != nullptr ? attachment->client : nullptr;
}

std::shared_ptr<CClient> CClient::AttachCurrentThread() {
    ClientRegistry& registry = Registry();
    if (Attachment* attachment = registry.attachments.Find()) {
        if (attachment->client->IsAttached()) {
            return attachment->client;
        }
        registry.attachments.DropCurrent();  // detached meanwhile (a terminate): the thread starts afresh
    }
    Attachment* attachment = nullptr;
    try {
        attachment = registry.attachments.Get();
    } catch (...) {
        return nullptr;  // no record: the thread's synchronous results are dropped
    }
    if (attachment == nullptr) {
        return nullptr;
    }
    std::lock_guard guard(registry.lock);
    registry.clients.push_back(attachment->client);
    return attachment->client;
}

void CClient::DetachCurrentThread() { Registry().attachments.DropCurrent(); }

void CClient::Detach() {
    {
        ClientRegistry& registry = Registry();
        std::lock_guard guard(registry.lock);
        registry.clients.remove_if([this](const std::shared_ptr<CClient>& client) { return client.get() == this; });
    }
    PendingList dropped;
    {
        std::lock_guard guard(lock_);
        attached_ = false;
        dropped.swap(requests_);
        held_.clear();
    }
    for (const Pending& pending : dropped) {
        Drop(pending.request, pending.held);
    }
}

// Both sides read-modify-write the wait count, so one of them comes second in its order: either Wake reads
// the waiter's count, or BeginWait reads Wake's write and with it everything released before the Wake (a
// lower pending count, a queued request), which the waiter then finds before it sleeps.
//
// The owning thread never wakes itself: what it changes (a result it delivered and released, a request it
// queued) it finds in its own next look, before it sleeps; a wake of its own would only cut that sleep short
// for nothing.
void CClient::Wake() {
    if (::GetCurrentThreadId() == threadId_) {
        return;
    }
    if (waits_.fetch_add(0, std::memory_order_acq_rel) > 0) {
        wake_.Set();
    }
}

void CClient::BeginWait() { waits_.fetch_add(1, std::memory_order_acq_rel); }

void CClient::EndWait() { waits_.fetch_sub(1, std::memory_order_acq_rel); }

std::size_t CClient::QueuedRequests() {
    std::lock_guard guard(lock_);
    return requests_.size();
}

bool CClient::IsAttached() {
    std::lock_guard guard(lock_);
    return attached_;
}

void CClient::Queue(Pending pending) {
    bool queued = false;
    std::optional<Pending> displaced;
    {
        std::lock_guard guard(lock_);
        if (attached_) {
            const bool held = pending.held.has_value();
            const CTask* task = pending.request.task.get();
            requests_.push_back(std::move(pending));
            queued = true;
            if (held) {
                std::deque<PendingList::iterator>& entries = held_[task];
                entries.push_back(std::prev(requests_.end()));
                if (entries.size() > kHeldResultsPerTask) {
                    displaced = std::move(*entries.front());
                    requests_.erase(entries.front());
                    entries.pop_front();
                }
            }
        }
    }
    if (displaced) {
        Drop(displaced->request, displaced->held);
    }
    if (queued) {
        Wake();
    } else {
        Drop(pending.request, pending.held);
    }
}

void CClient::QueueRequest(CTask* task) { Queue({{TaskRef(task), status::kSuccess, {}}, std::nullopt}); }

void CClient::QueueError(CTask* task, DWORD status, CTimeStamp time) {
    Queue({{TaskRef(task), status, time}, std::nullopt});
}

void CClient::QueueHeld(CTask* task, HeldResult held) {
    Queue({{TaskRef(task), status::kSuccess, {}}, std::move(held)});
}

bool CClient::TakeOldest(Pending& pending) {
    std::lock_guard guard(lock_);
    if (requests_.empty()) {
        return false;
    }
    if (requests_.front().held) {
        const auto entries = held_.find(requests_.front().request.task.get());
        if (entries != held_.end()) {
            entries->second.pop_front();  // the oldest of its task's is the oldest of all
            if (entries->second.empty()) {
                held_.erase(entries);
            }
        }
    }
    pending = std::move(requests_.front());
    requests_.pop_front();
    return true;
}

DWORD CClient::DispatchCallbacks() {
    Pending pending;
    while (TakeOldest(pending)) {
        Deliver(pending.request, pending.held);
        pending = {};
    }
    return status::kSuccess;
}

DWORD WaitTask(DWORD handle, DWORD timeoutMs) {
    TaskRef task = LookupTask(handle);
    if (!task) {
        return status::kInvalidTask;
    }
    WaitScope scope;
    const WaitDeadline deadline(timeoutMs);
    for (;;) {
        scope.Dispatch();
        if (IsDone(*task)) {
            return status::kSuccess;
        }
        if (deadline.Passed()) {
            return status::kTimeout;
        }
        scope.Pause();
    }
}

namespace {

// Keeps the first of each handle, in order; linear in count.
DWORD RemoveDuplicates(DWORD* tasks, DWORD count) {
    std::unordered_set<DWORD> seen;
    seen.reserve(count);
    DWORD kept = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (seen.insert(tasks[i]).second) {
            tasks[kept++] = tasks[i];
        }
    }
    return kept;
}

// The tasks of one WaitForGroup: each carries the wait's watch, which hands in the ids of those that are
// done; a task that another waiter watches already is looked at on every wake instead. Whatever way the wait
// ends, its watches come off the tasks.
class GroupWatch {
public:
    explicit GroupWatch(std::vector<TaskRef> tasks)
        : watch_(std::make_shared<TaskDoneWatch>(CClient::Current())), tasks_(std::move(tasks)) {}
    ~GroupWatch() {
        for (const TaskRef& task : tasks_) {
            task->Unwatch(watch_.get());
        }
    }
    GroupWatch(const GroupWatch&) = delete;
    GroupWatch& operator=(const GroupWatch&) = delete;

    // Sets the watches, from the last task to the first; the tasks done already are found at once, in
    // that order.
    void Start(DWORD* found, DWORD& finished) {
        for (std::size_t i = tasks_.size(); i-- > 0;) {
            switch (tasks_[i]->WatchDone(watch_)) {
            case CTask::WatchResult::Done:
                found[finished++] = tasks_[i]->TaskId();
                break;
            case CTask::WatchResult::Busy:
                unwatched_.push_back(tasks_[i]);
                break;
            case CTask::WatchResult::Watched:
                break;
            }
        }
    }

    // Writes the handles of the tasks found done since the last look to found[finished...], in the order
    // they became done; then those of the unwatched ones, the last first.
    void Collect(DWORD* found, DWORD& finished) {
        done_.clear();
        watch_->TakeInto(done_);
        for (DWORD id : done_) {
            found[finished++] = id;
        }
        for (std::size_t i = unwatched_.size(); i-- > 0;) {
            if (IsDone(*unwatched_[i])) {
                found[finished++] = unwatched_[i]->TaskId();
                unwatched_[i] = {};
            }
        }
        std::erase_if(unwatched_, [](const TaskRef& task) { return !task; });
    }

private:
    std::shared_ptr<TaskDoneWatch> watch_;
    std::vector<TaskRef> tasks_;
    std::vector<TaskRef> unwatched_;
    std::vector<DWORD> done_;
};

}  // namespace

DWORD WaitForTasks(DWORD* tasks, DWORD* count, DWORD timeoutMs, BOOL waitAll) {
    if (count == nullptr || (tasks == nullptr && *count != 0)) {
        return status::kInvalidTask;
    }
    *count = RemoveDuplicates(tasks, *count);
    std::vector<TaskRef> waiting(*count);
    for (DWORD i = *count; i-- > 0;) {
        waiting[i] = LookupTask(tasks[i]);
        if (!waiting[i]) {
            return status::kInvalidTask;
        }
    }
    const bool all = static_cast<BYTE>(waitAll) != 0;
    const DWORD total = *count;
    WaitScope scope;
    const WaitDeadline deadline(timeoutMs);
    GroupWatch group(std::move(waiting));
    DWORD finished = 0;
    group.Start(tasks, finished);
    for (;;) {
        scope.Dispatch();
        group.Collect(tasks, finished);
        if ((all && finished == total) || (!all && finished >= 1)) {
            *count = finished;
            return status::kSuccess;
        }
        if (deadline.Passed()) {
            *count = finished;
            return status::kTimeout;
        }
        scope.Pause();
    }
}

}  // namespace qy
