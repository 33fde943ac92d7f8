/*
 * Runs one worker thread per communication manager, which takes tasks from a queue, executes them
 * and completes them with a status, and keeps the process-wide list that owns the managers.
 * QueueTask hands a task to the worker; Run passes it to ServeTask, where the task's device, if it
 * has one, may substitute another task before and after execution. Stopping drains the queue, so
 * waiting tasks are completed as terminated instead of being left pending. The flag ended_,
 * guarded by endLock_, decides whether a new task goes to the queue or is terminated at once.
 */
#include "framework/comm_mgr.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <system_error>

#include "framework/device.h"
#include "framework/io_point.h"
#include "framework/status_codes.h"
#include "framework/status_error.h"

namespace qy {
namespace {

// The process-wide manager list. Only callers take its lock, never a worker.
struct ManagerList {
    CriticalSection lock;
    std::list<std::unique_ptr<CCommMgr>> managers;
};

ManagerList& Managers() {
    static ManagerList list;
    return list;
}

// Null for a task without an item; such a task is executed directly, with no device steps.
CDevice* DeviceOf(CTask* task) { return task->Item() != nullptr ? task->Item()->GetDevice() : nullptr; }

}  // namespace

// The function-level try also covers the member initialisers, so a system error raised while
// creating the members or the default queue leaves as a StatusError.
CCommMgr::CCommMgr(std::string resourceName, std::unique_ptr<CRequestQueue> queue) try
    : resourceName_(std::move(resourceName)),
      queue_(queue ? std::move(queue) : std::make_unique<CCommRsrcRequestQueue>()) {
} catch (const std::system_error&) {
    ThrowStatus(status::kOperatingSystemError);
}

CCommMgr::~CCommMgr() { StopThread(); }

BOOL CCommMgr::Start() {
    if (worker_) {
        return FALSE;
    }
    {
        std::lock_guard guard(endLock_);
        ended_ = false;
    }
    try {
        // Created suspended so that worker_ is already assigned when Run begins.
        worker_ = std::make_unique<Thread>([this] { return Run(); }, Thread::StartMode::Suspended,
                                           THREAD_PRIORITY_HIGHEST);
    } catch (const std::system_error&) {
        return FALSE;
    }
    return worker_->Resume() ? TRUE : FALSE;
}

void CCommMgr::Signal() { queue_->Signal(); }

// Counts the task as pending and stamps it before the worker can see it, since the worker may
// finish it as soon as it is added.
void CCommMgr::QueueTask(CTask* task) {
    task->AddPending();
    task->StampQueued();
    {
        // The test and the Add share one hold of endLock_: a task is either queued before ended_
        // is set, and met by the worker or its last drain, or it sees ended_ and is terminated on
        // the calling thread.
        std::lock_guard guard(endLock_);
        if (!ended_) {
            queue_->Add(task);
            return;
        }
    }
    Terminate(task);
}

BOOL CCommMgr::RemoveTask(CTask* task) { return queue_->Remove(task); }

DWORD CCommMgr::Write(const BYTE*, DWORD) { return status::kSuccess; }

DWORD CCommMgr::WorkerThreadId() const noexcept { return worker_ ? worker_->id() : 0; }

DWORD CCommMgr::Run() {
    for (;;) {
        TaskRef task = queue_->WaitNext(stop_, INFINITE);
        if (!task) {
            if (stop_.IsSet()) {
                DrainQueue();
                {
                    std::lock_guard guard(endLock_);
                    ended_ = true;
                }
                DrainQueue();  // what was queued while the first drain ran
                return 0;
            }
            // An empty result without a stop request is just a wake with nothing to serve.
            continue;
        }
        try {
            ServeTask(task.get());
        } catch (...) {
            // A unit's transfer or a memory failure must not end the worker: the other tasks of the
            // resource still need it. The task keeps whatever state it reached.
        }
    }
}

void CCommMgr::ServeTask(CTask* task) {
    CDevice* device = DeviceOf(task);
    if (device != nullptr) {
        device->RemoveTask(task);
    }
    // Without a result slot there is nowhere to write stamps or a status, so the error goes
    // straight to CompleteWithError and the task is not executed.
    if (const DWORD status = task->NextSlot(); status != status::kSuccess) {
        task->CompleteWithError(status);
        // A stalled advise would otherwise spin the worker.
        ::Sleep(1);
        return;
    }
    // A task already finished when its turn comes is not executed again, but it still gets a done
    // stamp and a completion.
    if (task->IsFinished()) {
        {
            std::lock_guard guard(*task);
            task->WriteSlot().done.Stamp();
        }
        task->Complete();
        return;
    }
    task->WriteSlot().started.Stamp();
    // From here on the result belongs to the task PrepareTask returned, which need not be the one
    // dequeued; FinishTask may change it once more.
    CTask* executed = device != nullptr ? device->PrepareTask(task) : task;
    const DWORD status = executed->Execute(this);
    {
        // Held only to write the result, not during Execute, so a slow transfer does not block
        // others that need the task's lock.
        std::lock_guard guard(*executed);
        ResultSlot& slot = executed->WriteSlot();
        slot.done.Stamp();
        slot.status = status;
    }
    if (device != nullptr) {
        executed = device->FinishTask(executed);
    }
    executed->Complete();
}

void CCommMgr::DrainQueue() {
    while (TaskRef task = queue_->RemoveHead()) {
        Terminate(task.get());
    }
}

// Runs on the worker while draining, or on the thread calling QueueTask after the end. The slot is
// requested before Stop, and its status then selects the kind of completion.
void CCommMgr::Terminate(CTask* task) {
    if (CDevice* device = DeviceOf(task)) {
        device->RemoveTask(task);
    }
    const DWORD status = task->NextSlot();
    task->Stop(status::kTaskTerminated);
    if (status == status::kSuccess) {
        task->Complete();
    } else {
        task->CompleteWithError(status);
    }
}

BOOL CCommMgr::StopThread() {
    if (!worker_) {
        return FALSE;
    }
    // The stop event is set before the hook runs, so a worker woken by the hook already finds it
    // set. Join must come before the reset, as the worker uses this object until Run returns.
    stop_.Set();
    OnStopRequested();
    worker_->Join();
    worker_.reset();
    return TRUE;
}

// The list keeps ownership: the returned pointer is valid only until the manager is destroyed.
CCommMgr* FindCommMgr(const std::string& resourceName) {
    ManagerList& list = Managers();
    std::lock_guard guard(list.lock);
    auto found = std::find_if(list.managers.begin(), list.managers.end(),
                              [&](const auto& manager) { return manager->ResourceName() == resourceName; });
    return found != list.managers.end() ? found->get() : nullptr;
}

DWORD AdoptAndStartCommMgr(std::unique_ptr<CCommMgr> manager, CCommMgr*& out) {
    out = nullptr;
    ManagerList& list = Managers();
    CCommMgr* started = manager.get();
    {
        std::lock_guard guard(list.lock);
        list.managers.push_back(std::move(manager));
    }
    if (!started->Start()) {
        // Declared before the guard so that it is destroyed after it: the failed manager's
        // destructor runs with the list lock released.
        std::unique_ptr<CCommMgr> failed;
        std::lock_guard guard(list.lock);
        auto entry = std::find_if(list.managers.begin(), list.managers.end(),
                                  [&](const auto& candidate) { return candidate.get() == started; });
        failed = std::move(*entry);
        list.managers.erase(entry);
        return status::kGeneralFailure;
    }
    out = started;
    return status::kSuccess;
}

void DestroyAllCommMgrs() {
    ManagerList& list = Managers();
    std::lock_guard guard(list.lock);
    while (!list.managers.empty()) {
        std::unique_ptr<CCommMgr> manager = std::move(list.managers.front());
        list.managers.pop_front();
        // Stopped explicitly while the object is whole; by the time the base destructor ran, a
        // derived part the worker may still be using would be gone. The join happens under the
        // list lock, so a worker needing that lock would deadlock here.
        manager->StopThread();
    }
}

}  // namespace qy
