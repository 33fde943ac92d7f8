#include "framework/completions/asynch_cb_completion.h"

#include <deque>
#include <memory>
#include <mutex>
#include <system_error>

#include "framework/tasks/older_revision.h"
#include "framework/managers/request_queue.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"

namespace qy {
namespace {

void Deliver(const CCBCompletionRequest& request) {
    auto* completion = dynamic_cast<CCallbackCompletion*>(request.task->Completion());
    DeliverResult(request, [&](DWORD status, CTimeStamp time) {
        if (completion != nullptr) {
            completion->Invoke(request.task.get(), status, time);
        }
    });
}

// The one callback thread of the process, its stop event and its queue. The queue outlives every thread
// (results may be queued while no thread runs; the next thread delivers them).
class CallbackThread {
public:
    CallbackThread() = default;
    ~CallbackThread() { Stop(); }
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    void EnsureRunning() {
        std::lock_guard guard(lock_);
        if (thread_) {
            return;
        }
        try {
            stop_ = std::make_unique<Event>(Event::Kind::ManualReset);
            thread_ = std::make_unique<Thread>([this, stop = stop_.get()] { return Run(*stop); },
                                               Thread::StartMode::Suspended, THREAD_PRIORITY_NORMAL);
        } catch (const std::system_error&) {
            stop_.reset();
            ThrowStatus(status::kOperatingSystemError);
        }
        thread_->Resume();
    }

    void Stop() {
        std::lock_guard guard(lock_);
        if (!thread_) {
            return;
        }
        stop_->Set();
        thread_->Join();
        thread_.reset();
        stop_.reset();
    }

    CCBCompletionQueue& Queue() { return queue_; }

private:
    // Each wake delivers every result queued by then, in arrival order: a burst of advise results costs one
    // wake of this thread, not one per result.
    DWORD Run(Event& stop) {
        std::deque<CCBCompletionRequest> burst;
        for (;;) {
            if (queue_.WaitAll(stop, burst)) {
                for (; !burst.empty(); burst.pop_front()) {
                    Deliver(burst.front());
                }
            } else if (stop.IsSet()) {
                while (CCBCompletionRequest rest = queue_.RemoveHead()) {
                    Deliver(rest);
                }
                return 0;
            }
        }
    }

    CriticalSection lock_;
    CCBCompletionQueue queue_;
    std::unique_ptr<Event> stop_;
    std::unique_ptr<Thread> thread_;
};

CallbackThread& TheCallbackThread() {
    static CallbackThread thread;
    return thread;
}

}  // namespace

CAsynchCBCompletion::CAsynchCBCompletion(CompletionCallback callback) : CCallbackCompletion(callback) {
    if (!IsOlderRevision()) {
        TheCallbackThread().EnsureRunning();
    }
}

// The older revision has no callback thread: the thread that completes the task delivers at once.
BOOL CAsynchCBCompletion::Complete(CTask* task) {
    if (IsOlderRevision()) {
        Deliver({TaskRef(task), status::kSuccess, {}});
    } else {
        TheCallbackThread().Queue().AddData(task);
    }
    return TRUE;
}

BOOL CAsynchCBCompletion::CompleteWithError(CTask* task, DWORD status, CTimeStamp time) {
    if (IsOlderRevision()) {
        Deliver({TaskRef(task), status, time});
    } else {
        TheCallbackThread().Queue().AddError(task, status, time);
    }
    return TRUE;
}

BOOL StopAsynchCallbackThread() {
    TheCallbackThread().Stop();
    return TRUE;
}

}  // namespace qy
