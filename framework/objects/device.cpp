/*
 * Turns a device's read, write and advise requests into tasks that are first listed on the device
 * and then queued on its manager. The three create methods check for a manager, build the task and
 * pass it to QueueNewTask, which calls the virtual QueueTask and undoes the listing when that
 * throws. The task list and the active-advise count share taskListLock_, held only for the single
 * list or count step. The two hooks around execution hand the task back unchanged.
 */
#include "framework/objects/device.h"

#include <utility>
#include <mutex>

#include "framework/tasks/advise_task.h"
#include "framework/managers/comm_mgr.h"
#include "framework/configload/config_load.h"
#include "framework/tasks/read_task.h"
#include "framework/tasks/revision_points.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/tasks/write_task.h"

namespace qy {

CDevice::CDevice() : CWZObject(ObjectKind::Device) {}

CDevice::CDevice(std::string name, std::string address, CCommMgr* manager, DWORD attribute1)
    : CWZObject(ObjectKind::Device), name_(std::move(name)), address_(std::move(address)), manager_(manager) {
    attribute1_.store(attribute1, std::memory_order_relaxed);
}

CDevice::CDevice(std::string name, std::string address, const std::string& resourceName)
    : CWZObject(ObjectKind::Device), name_(std::move(name)), address_(std::move(address)) {
    if (resourceName.empty()) {
        ThrowStatus(status::kGeneralFailure);
    }
    manager_ = FindCommMgr(resourceName);
    if (manager_ == nullptr) {
        ThrowIfFailed(hook::NewCommMgr(resourceName, manager_));
    }
}

// The row is read out first, then its name, address and resource go through the constructor above,
// so an empty resource column also ends in 32800.
CDevice::CDevice(CdbRecordset& row) : CDevice(ReadDeviceRow(row)) {}

CDevice::CDevice(const DeviceRow& row) : CDevice(row.name, row.address, row.resource) {}

CDevice::~CDevice() {
    std::lock_guard guard(taskListLock_);
    tasks_.clear();
}

CTask* CDevice::PrepareTask(CTask* task) { return task; }

CTask* CDevice::FinishTask(CTask* task) { return task; }

CCommMgr& CDevice::RequireManager() const {
    if (manager_ == nullptr) {
        ThrowStatus(status::kGeneralFailure);
    }
    return *manager_;
}

CTask* CDevice::CreateReadTask(CIOPoint* item, void* buffer, DWORD size, CCompletion* completion,
                               DWORD userData) {
    // Checked before the task is built, so a device without a manager throws with no task to
    // abandon.
    RequireManager();
    return QueueNewTask(NewObject<CReadTask>(item, buffer, size, completion, userData));
}

CTask* CDevice::CreateWriteTask(CIOPoint* item, const void* buffer, DWORD size, CCompletion* completion,
                                DWORD userData) {
    RequireManager();
    return QueueNewTask(NewObject<CWriteTask>(item, buffer, size, completion, userData));
}

CTask* CDevice::CreateAdviseTask(CIOPoint* item, DWORD rate, BOOL onChange, void* buffer, DWORD size,
                                 CCompletion* completion, DWORD userData) {
    RequireManager();
    CTask* task = NewObject<CAdviseTask>(item, rate, onChange, buffer, size, completion, userData);
    if (IsLaterRevision()) {
        // Held until QueueNewTask returns, so it also covers the unlisting after a failed
        // queueing.
        std::lock_guard guard(*this);
        return QueueNewTask(task);
    }
    return QueueNewTask(task);
}

DWORD CDevice::GetDataAlignment() { return 2; }

DWORD CDevice::GetActiveAdviseCount() {
    std::lock_guard guard(taskListLock_);
    return activeAdvises_;
}

void CDevice::SetActiveAdviseCount(DWORD count) {
    std::lock_guard guard(taskListLock_);
    activeAdvises_ = count;
}

void CDevice::LowerActiveAdviseCount() {
    std::lock_guard guard(taskListLock_);
    // The count is unsigned: lowering 0 would wrap to 4294967295.
    if (activeAdvises_ != 0) {
        --activeAdvises_;
    }
}

CTask* CDevice::QueueNewTask(CTask* task) {
    try {
        // The throw can come before or after the task was listed; RemoveTask ignores an unlisted
        // task, so one handler serves both.
        return QueueTask(task);
    } catch (...) {
        // Never queued: its counts go and its handle with them, so the item and completion stay free.
        RemoveTask(task);
        task->Abandon();
        throw;
    }
}

CTask* CDevice::QueueTask(CTask* task) {
    AddTask(task);
    // The manager is checked here too, because an advise queueing itself again does not pass
    // through a create method.
    RequireManager().QueueTask(task);
    return task;
}

void CDevice::AddTask(CTask* task) {
    // Worked out before the guard, so a unit's override does not run under the task-list lock.
    const std::optional<BatchPlace> place = BatchPlaceOf(task);
    std::lock_guard guard(taskListLock_);
    tasks_.push_back(task, place);
}

std::optional<BatchPlace> CDevice::BatchPlaceOf(CTask*) { return std::nullopt; }

void CDevice::RemoveTask(CTask* task) {
    std::lock_guard guard(taskListLock_);
    tasks_.Remove(task);
}

bool CDevice::HasTask(CTask* task) {
    std::lock_guard guard(taskListLock_);
    return tasks_.Contains(task);
}

}  // namespace qy
