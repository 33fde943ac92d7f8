#pragma once
// CCommMgr: a communication manager owns one communication resource (a serial port, a connection, a vendor
// board, or nothing) and the one worker thread that performs every transfer on it. Every device whose row
// names the resource shares the manager, so transfers on one resource never overlap while different
// resources run in parallel. A protocol unit derives its manager where the resource needs one (the serial
// manager adds a port); its DoRead and DoWrite receive the manager as their first argument and call its
// operations directly, in the worker, without locking.
//
// Ownership: managers belong to the process-wide manager list. A unit's NewCommMgr hook builds its manager
// with NewStartedCommMgr<T>(out, args...), which adds it to the list and starts its worker; the hook returns
// that status. DestroyAllCommMgrs stops and deletes every manager (TerminateVEXAServer).
//
// The worker: Run is WorkerStarting, the framework's loop (ServeUntilStop), the drain and end mark
// (DrainAndEnd) and WorkerEnded. A unit whose worker opens a library per thread (its transfers must come
// from the thread that opened it) overrides the two steps around the loop; a unit with a loop of its own
// overrides Run, serves what it takes through ServeTask and ends through DrainAndEnd, so that every task
// queued until then, and every one queued afterwards, gets exactly one final result.
//
// Threads: caller threads queue tasks and signal; the worker dequeues, executes and completes. The list
// lock is held by FindCommMgr and DestroyAllCommMgrs (while the workers stop); a worker never takes it.
// Lock order: the queue's lock and the end lock are taken last: no path takes them while it holds a
// device's lock (object or task-list lock) or a task's lock, since a unit's queue may take device locks
// under its own (CDevice::QueueTask lists the task and releases the list lock before it queues).
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "framework/managers/request_queue.h"
#include "framework/tasks/task.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"
#include "platform/win32/types.h"

namespace qy {

class CDevice;
class ParkedAdvises;

class CCommMgr {
public:
    // Uses queue, or a new CCommRsrcRequestQueue when none is given. Throws StatusError(32836) when the
    // stop event cannot be created.
    explicit CCommMgr(std::string resourceName, std::unique_ptr<CRequestQueue> queue = nullptr);
    // Stops the worker if it still runs; the queue is deleted with the manager.
    virtual ~CCommMgr();
    CCommMgr(const CCommMgr&) = delete;
    CCommMgr& operator=(const CCommMgr&) = delete;

    // Creates the worker (highest priority, best effort) suspended and resumes it; TRUE when it started.
    virtual BOOL Start();
    // Wakes the worker.
    virtual void Signal();
    // Wakes the worker for a task that has just been stopped (CTask::Stop uses it).
    virtual void SignalStopped(CTask* task);
    // A queued task's due time moved (a batch giving a member back restores its queued time).
    void Reschedule(CTask* task);
    // Every queueing of every task: pending count + 1, queued time stamped, appended to the queue. Once the
    // worker has ended, the task is completed at once with 0x8000 instead (nobody would serve it).
    virtual void QueueTask(CTask* task);
    // The queueing of a task whose pass is counted and queued time stamped already (a parked advise going
    // back): appended to the queue, or completed at once with 0x8000 once the worker has ended.
    void QueueCounted(CTask* task);
    // Where the worker parks advises that wait for a free result slot (parked_advises.h).
    const std::shared_ptr<ParkedAdvises>& Parked() const noexcept { return parked_; }
    // Takes a task out of the queue (batch building); TRUE when it was there.
    virtual BOOL RemoveTask(CTask* task);
    // Sends on the resource. Base: 0.
    virtual DWORD Write(const BYTE* data, DWORD length);
    // The worker: WorkerStarting, ServeUntilStop, DrainAndEnd, WorkerEnded; returns 0 when the stop event
    // is set, after every queued task got a final result. A unit's own loop overrides it (see above).
    virtual DWORD Run();

    // Sets the stop event and waits for the worker without limit; TRUE when it ended.
    BOOL StopThread();
    // The stop event is set: the worker drains its queue and ends after the current transfer.
    bool StopRequested() const { return stop_.IsSet(); }

    const std::string& ResourceName() const noexcept { return resourceName_; }
    CRequestQueue& Queue() noexcept { return *queue_; }
    // The worker's thread id; 0 before Start.
    DWORD WorkerThreadId() const noexcept;

protected:
    // On the worker, before its first task and after its final drain (DrainAndEnd): a unit that opens a
    // library per thread opens and closes it here. An exception is swallowed (the transfers report what
    // failed). Base: nothing.
    virtual void WorkerStarting() {}
    virtual void WorkerEnded() {}
    // The framework's loop: waits for the next due or stopped task and serves it, until the stop event is
    // set; then returns without draining.
    void ServeUntilStop();
    // ServeTask, with the framework's own failure while completing swallowed so the worker goes on.
    void ServeGuarded(CTask* task) noexcept;
    // The end of every worker, also of a loop of its own, once it has stopped serving: parked advises end,
    // every queued task is taken (under the queue's lock, one by one, while other threads may still queue:
    // parked advises going back, completions re-queueing) and terminated with 0x8000, the end mark is set,
    // and what was queued meanwhile is drained too. A task queued after the mark is terminated by the
    // thread that queues it.
    void DrainAndEnd();
    // Set when the worker is to stop; a loop of its own waits on it (with the queue's WaitNext).
    Event& StopEvent() noexcept { return stop_; }
    // One worker step for a task the queue handed out: the slot, the stop check, the transfer through
    // PrepareTask/Execute/FinishTask, and the completion. The older and later framework revisions order
    // these steps differently; this is where they plug in. Every task handed out ends with a result: an
    // exception from one of the unit's operations (PrepareTask, the transfer, FinishTask) becomes the status
    // of the execution (a StatusError its code, memory exhaustion 32835, anything else 32800).
    virtual void ServeTask(CTask* task);
    // A finished task: no transfer, its done time stamped and its final result completed.
    void CompleteFinished(CTask* task);
    // A task whose execution cannot take place (its slot taken): status and done time in its write slot,
    // then completed.
    void CompleteWithStatus(CTask* task, DWORD status);
    // The device's PrepareTask of task. A unit's exception (or a null result) leaves task as it was and
    // sets failure to its status; else failure is 0 and the result is what to execute.
    CTask* Prepare(CDevice& device, CTask* task, DWORD& failure) noexcept;
    // The transfer of executed (a task with its slot and started time), its status and done time in the
    // write slot, the device's FinishTask, and the completion of what that returns.
    void ExecuteAndComplete(CDevice* device, CTask* executed);
    // At stop: every task still queued takes its slot, is stopped with 0x8000 and completed, until the
    // queue is empty (a dissolving batch advise queues its members on their own meanwhile).
    virtual void DrainQueue();
    // At stop, before the drain: no advise is parked from now on, and every parked one ends as a queued one.
    void EndParked();
    // One task of the drain: out of its device's list, its slot, stopped with 0x8000, completed. In the
    // later revision a batch advise that dissolves on its slot (32843) is skipped.
    void Terminate(CTask* task);
    // Called by StopThread right after the stop event is set, on the stopping thread: a manager whose
    // transfers can block (a serial read waiting out its time-out) ends them here so the worker stops
    // promptly. Base: nothing.
    virtual void OnStopRequested() {}

private:
    static void GuardWorkerStep(const std::function<void()>& step) noexcept;

    std::string resourceName_;
    std::unique_ptr<CRequestQueue> queue_;
    std::shared_ptr<ParkedAdvises> parked_;
    Event stop_{Event::Kind::ManualReset};
    // Set by the worker after its drain, under endLock_, which QueueTask holds while it appends: a task
    // either reaches the queue before the final drain or is terminated by its queueing thread. Taken with
    // no device or task lock held; the queue's lock is taken under it.
    CriticalSection endLock_;
    bool ended_ = false;
    std::unique_ptr<Thread> worker_;
};

// The manager of a resource (exact, case-sensitive name), or nullptr.
CCommMgr* FindCommMgr(const std::string& resourceName);

// Adds a built manager to the process-wide list and starts it: 0 with out the borrowed manager; 32800 when it
// does not start (it is deleted again and out is nullptr).
DWORD AdoptAndStartCommMgr(std::unique_ptr<CCommMgr> manager, CCommMgr*& out);

// The factory point for a unit's NewCommMgr hook: builds a T (a CCommMgr) from args, adds it to the list
// and starts it. A constructor's StatusError or std::bad_alloc passes through (the hook wrapper turns it into
// the hook's status).
template <class T, class... Args>
DWORD NewStartedCommMgr(CCommMgr*& out, Args&&... args) {
    out = nullptr;
    return AdoptAndStartCommMgr(std::make_unique<T>(std::forward<Args>(args)...), out);
}

// Stops and deletes every manager: first out of the list, stop its worker (which completes every queued
// task with 0x8000), delete, until the list is empty.
void DestroyAllCommMgrs();

}  // namespace qy
