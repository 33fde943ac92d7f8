#pragma once
// CDevice: one controller. It binds the device to the communication manager of its resource, creates the
// read, write and advise tasks of its items, keeps the list of its tasks that wait in the manager's queue,
// and gives a protocol unit two hooks around every execution (PrepareTask, FinishTask).
//
// A protocol unit derives its device class and builds it with NewObject in its NewDevice hook. Its
// PrepareTask may gather other due tasks of the same device into one batch task: under TaskListLock() it has
// TaskList() offer the due tasks that may join (OfferDue, by the places BatchPlaceOf gave them), takes each
// member's slot (NextSlot), removes it from the list and from the manager's queue (RemoveTask on both), and
// returns the batch; the worker executes what PrepareTask returns.
//
// Threads: callers create and queue tasks; the worker removes them and calls PrepareTask and FinishTask.
// The task-list lock is taken alone and held only for the list operation (a unit's PrepareTask may hold it
// while it calls the members' NextSlot and the manager's RemoveTask). In the later revision CreateAdviseTask
// holds the device's object lock around the listing and the queueing, and a unit that groups advises takes
// that lock before the task-list lock.
//
// Lock order against the manager's queue: a unit's queue may take its devices' locks (object and task-list
// lock) under its own lock while its worker schedules. So no thread but the worker takes the queue's lock
// (QueueTask, Signal, RemoveTask) while it holds a device's lock: QueueTask lists the task and lets the
// task-list lock go before it queues, a counted advise's Stop lowers the count and lets the lock go before
// it wakes the worker, and a unit's CreateAdviseTask that counts the advise under the device's lock lets
// it go before the manager's QueueTask. The worker may (its PrepareTask removes members from the queue): it
// is the one thread that holds the queue's lock while it takes device locks. The later revision's
// CreateAdviseTask is the one exception, and its servers' queues take no device lock. The device does not own its tasks or its manager: tasks belong to
// the object manager, managers to the process-wide manager list.
#include <atomic>
#include <optional>
#include <string>

#include "framework/objects/device_task_list.h"
#include "framework/objects/wz_object.h"
#include "platform/win32/sync.h"
#include "platform/win32/types.h"

class CdbRecordset;

namespace qy {

class CCommMgr;
class CCompletion;
struct DeviceRow;
class CIOPoint;
class CTask;

class CDevice : public CWZObject {
public:
    // --- operations a unit may override ---
    // The worker hands in the task it has just taken (its slot taken, started time stamped); the result is
    // executed. Base: task.
    virtual CTask* PrepareTask(CTask* task);
    // The executed task before it is completed. Base: task.
    virtual CTask* FinishTask(CTask* task);
    // New task, AddTask, manager's QueueTask; the list is appended before the worker can see the task.
    // Throw StatusError(32800) when the device has no manager.
    virtual CTask* CreateReadTask(CIOPoint* item, void* buffer, DWORD size, CCompletion* completion,
                                  DWORD userData);
    virtual CTask* CreateWriteTask(CIOPoint* item, const void* buffer, DWORD size, CCompletion* completion,
                                   DWORD userData);
    // AddTask, then the manager's QueueTask. Advises queue themselves again through here.
    virtual CTask* QueueTask(CTask* task);
    // In the later revision the new advise is listed and queued under the device's object lock, so a
    // unit grouping advises under that lock never sees one half queued.
    virtual CTask* CreateAdviseTask(CIOPoint* item, DWORD rate, BOOL onChange, void* buffer, DWORD size,
                                    CCompletion* completion, DWORD userData);
    // The width, in bytes, that the device's transfers fill a result slot in; Wenlow rounds every owned
    // slot up to a multiple of it. Base: 2.
    virtual DWORD GetDataAlignment();
    // Where the task may join a batch of this device's PrepareTask (device_task_list.h), read once when the
    // task is listed; nothing for a task that never joins one. Called outside the task-list lock, in the
    // thread that queues the task. Base: nothing.
    virtual std::optional<BatchPlace> BatchPlaceOf(CTask* task);

    // Under the task-list lock, O(1) each. RemoveTask of a task that is not listed does nothing.
    void AddTask(CTask* task);
    void RemoveTask(CTask* task);
    bool HasTask(CTask* task);

    const std::string& GetName() const noexcept { return name_; }
    const std::string& GetAddress() const noexcept { return address_; }
    CCommMgr* GetCommMgr() const noexcept { return manager_; }
    DWORD GetAttribute1() const noexcept { return attribute1_.load(std::memory_order_relaxed); }

    // Wenlow: how many of the device's advises are counted as active (the unit counts them and marks each
    // one counted; a counted advise's Stop lowers the count). Under the task-list lock, taken with no task
    // lock and no queue lock held; never below 0.
    DWORD GetActiveAdviseCount();
    void SetActiveAdviseCount(DWORD count);
    void LowerActiveAdviseCount();
    void SetAttribute1(DWORD value) noexcept { attribute1_.store(value, std::memory_order_relaxed); }

protected:
    // An empty device without a manager, which the unit completes itself.
    CDevice();
    // Stores the four values.
    CDevice(std::string name, std::string address, CCommMgr* manager, DWORD attribute1);
    // The configured form (NewDevice reads these three columns from a device row): an empty resource name
    // throws 32800; the manager is the one FindCommMgr returns for the name, else the NewCommMgr hook's new
    // one, whose non-zero status is thrown.
    CDevice(std::string name, std::string address, const std::string& resourceName);
    // The same from the current row of the Devices recordset (NewDevice): column 0 the name, 3 the address,
    // 7 the resource; the recordset is not moved.
    explicit CDevice(CdbRecordset& row);
    // Empties the task list without touching the tasks; never deletes the manager.
    ~CDevice() override;

    CriticalSection& TaskListLock() noexcept { return taskListLock_; }
    // Only under TaskListLock().
    DeviceTaskList& TaskList() noexcept { return tasks_; }

    std::string name_;
    std::string address_;
    CCommMgr* manager_ = nullptr;

private:
    explicit CDevice(const DeviceRow& row);
    CCommMgr& RequireManager() const;
    CTask* QueueNewTask(CTask* task);

    // Taken with no task lock held (a unit's grouping takes task locks under it) and, off the worker, never
    // held while the manager's queue lock is taken (see the lock order above).
    CriticalSection taskListLock_;
    std::atomic<DWORD> attribute1_{0};
    DWORD activeAdvises_ = 0;  // under taskListLock_
    DeviceTaskList tasks_;
};

}  // namespace qy
