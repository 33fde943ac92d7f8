#include "framework/managers/comm_mgr.h"

#include <algorithm>
#include <functional>
#include <list>
#include <mutex>
#include <system_error>

#include "framework/tasks/batch_advise_task.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/tasks/parked_advises.h"
#include "framework/tasks/revision_points.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"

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

CDevice* DeviceOf(CTask* task) { return task->Item() != nullptr ? task->Item()->GetDevice() : nullptr; }

}  // namespace

CCommMgr::CCommMgr(std::string resourceName, std::unique_ptr<CRequestQueue> queue) try
    : resourceName_(std::move(resourceName)),
      queue_(queue ? std::move(queue) : std::make_unique<CCommRsrcRequestQueue>()),
      parked_(std::make_shared<ParkedAdvises>(*this)) {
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
    parked_->Reopen(*this);
    try {
        worker_ = std::make_unique<Thread>([this] { return Run(); }, Thread::StartMode::Suspended,
                                           THREAD_PRIORITY_HIGHEST);
    } catch (const std::system_error&) {
        return FALSE;
    }
    return worker_->Resume() ? TRUE : FALSE;
}

void CCommMgr::Signal() { queue_->Signal(); }

void CCommMgr::SignalStopped(CTask* task) { queue_->SignalStopped(task); }

void CCommMgr::Reschedule(CTask* task) { queue_->Reschedule(task); }

void CCommMgr::QueueTask(CTask* task) {
    if (auto* batch = dynamic_cast<CBatchAdviseTask*>(task)) {
        // A batch advise's queue pass is its members': it counts nothing on itself.
        batch->CountMembersQueued();
    } else {
        task->AddPending();
    }
    task->StampQueued();
    QueueCounted(task);
}

void CCommMgr::QueueCounted(CTask* task) {
    {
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
    GuardWorkerStep([this] { WorkerStarting(); });
    ServeUntilStop();
    DrainAndEnd();
    GuardWorkerStep([this] { WorkerEnded(); });
    return 0;
}

void CCommMgr::GuardWorkerStep(const std::function<void()>& step) noexcept {
    // A unit's per-thread library that fails to open or close leaves its transfers to report it; the worker
    // still serves and drains, so every task gets its final result.
    GuardStatus([&] {
        step();
        return status::kSuccess;
    });
}

void CCommMgr::ServeUntilStop() {
    for (;;) {
        TaskRef task = queue_->WaitNext(stop_, INFINITE);
        if (!task) {
            if (stop_.IsSet()) {
                return;
            }
            continue;
        }
        ServeGuarded(task.get());
    }
}

void CCommMgr::ServeGuarded(CTask* task) noexcept {
    try {
        ServeTask(task);
    } catch (...) {
        // The unit's operations cannot get here (ServeTask turns their exceptions into the task's status);
        // what can is the framework's own memory failure while completing, which must not end the worker
        // either: the other tasks of the resource still need it.
    }
}

void CCommMgr::DrainAndEnd() {
    EndParked();
    DrainQueue();
    {
        std::lock_guard guard(endLock_);
        ended_ = true;
    }
    DrainQueue();  // what was queued while the first drain ran
}

CTask* CCommMgr::Prepare(CDevice& device, CTask* task, DWORD& failure) noexcept {
    CTask* prepared = nullptr;
    failure = GuardStatus([&] {
        prepared = device.PrepareTask(task);
        return status::kSuccess;
    });
    if (failure == status::kSuccess && prepared == nullptr) {
        failure = status::kGeneralFailure;
    }
    return failure == status::kSuccess ? prepared : task;
}

void CCommMgr::ServeTask(CTask* task) {
    CDevice* device = DeviceOf(task);
    if (device != nullptr) {
        device->RemoveTask(task);
    }
    // The server's worker order (WorkerOrder): the unit groups first and the slot of what it returned is
    // taken then (a batch takes its members' too), or the unit groups after the slot and started stamp. The
    // older revision groups after: its tasks' own buffers are always free here (older_revision.h), so the
    // slot step never fails and its order is the same.
    const bool groupFirst = GroupsBeforeSlot();
    DWORD failure = status::kSuccess;
    if (groupFirst && device != nullptr) {
        task = Prepare(*device, task, failure);
    }
    const DWORD status = task->NextSlot();
    if (groupFirst && status == status::kBatchPointDestroyed) {
        // A batch advise that dissolved and destroyed itself: its members are queued on their own.
        return;
    }
    if (status != status::kSuccess) {
        // An advise without a free slot reports it once and is parked until its consumer frees one
        // (parked_advises.h): it does not come back only to fail again, and the worker never waits for it.
        task->CompleteWithError(status);
        return;
    }
    if (task->IsFinished()) {
        CompleteFinished(task);
        return;
    }
    task->WriteSlot().started.Stamp();
    if (!groupFirst && device != nullptr) {
        // The batch the unit may build copies this started time.
        task = Prepare(*device, task, failure);
    }
    if (failure != status::kSuccess) {
        // The unit failed to prepare the transfer: the task ends this execution with the failure, without one.
        CompleteWithStatus(task, failure);
        return;
    }
    ExecuteAndComplete(device, task);
}

void CCommMgr::CompleteFinished(CTask* task) {
    {
        std::lock_guard guard(*task);
        task->WriteSlot().done.Stamp();
    }
    task->Complete();
}

void CCommMgr::CompleteWithStatus(CTask* task, DWORD status) {
    {
        std::lock_guard guard(*task);
        ResultSlot& slot = task->WriteSlot();
        slot.done.Stamp();
        slot.status = status;
    }
    task->Complete();
}

void CCommMgr::ExecuteAndComplete(CDevice* device, CTask* executed) {
    // A unit's transfer that throws ends like one that failed: its task is completed with the status
    // (an advise goes on with its next cycle), and the worker serves the others.
    DWORD status = GuardStatus([&] { return executed->Execute(this); });
    {
        std::lock_guard guard(*executed);
        ResultSlot& slot = executed->WriteSlot();
        slot.done.Stamp();
        slot.status = status;
    }
    if (device != nullptr) {
        CTask* finished = nullptr;
        status = GuardStatus([&] {
            finished = device->FinishTask(executed);
            return status::kSuccess;
        });
        if (status == status::kSuccess && finished != nullptr) {
            executed = finished;
        } else {
            std::lock_guard guard(*executed);
            executed->WriteSlot().status = status != status::kSuccess ? status : status::kGeneralFailure;
        }
    }
    executed->Complete();
}

void CCommMgr::DrainQueue() {
    while (TaskRef task = queue_->RemoveHead()) {
        Terminate(task.get());
    }
}

void CCommMgr::EndParked() {
    for (const TaskRef& task : parked_->Close()) {
        Terminate(task.get());
    }
}

void CCommMgr::Terminate(CTask* task) {
    if (CDevice* device = DeviceOf(task)) {
        device->RemoveTask(task);
    }
    const DWORD status = task->NextSlot();
    if (status == status::kBatchPointDestroyed && GroupsBeforeSlot()) {
        // A batch advise that dissolved: its members were queued on their own and are drained in turn.
        return;
    }
    task->Stop(status::kTaskTerminated);
    if (status == status::kSuccess) {
        // The terminated result is the caller's last: it carries the time it was given, as every other does.
        CompleteFinished(task);
    } else {
        task->CompleteWithError(status);
    }
}

BOOL CCommMgr::StopThread() {
    if (!worker_) {
        return FALSE;
    }
    stop_.Set();
    OnStopRequested();
    worker_->Join();
    worker_.reset();
    return TRUE;
}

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
        manager->StopThread();
    }
}

}  // namespace qy
