#include "framework/tasks/parked_advises.h"

#include <mutex>
#include <utility>

#include "framework/managers/comm_mgr.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"

namespace qy {

bool ParkedAdvises::Park(CTask* task) {
    std::lock_guard guard(lock_);
    if (manager_ == nullptr) {
        return false;
    }
    parked_.emplace(task, TaskRef(task));
    return true;
}

void ParkedAdvises::Resume(CTask* task) {
    std::lock_guard guard(lock_);
    const auto found = parked_.find(task);
    if (manager_ == nullptr || found == parked_.end()) {
        return;
    }
    const TaskRef resumed = std::move(found->second);
    parked_.erase(found);
    // Held across the queueing: the worker cannot close the record, and so cannot end, until the advise is in
    // its queue, where the drain at stop finds it.
    if (CDevice* device = task->Item()->GetDevice()) {
        device->AddTask(task);
    }
    manager_->QueueCounted(task);
}

std::vector<TaskRef> ParkedAdvises::Close() {
    std::lock_guard guard(lock_);
    manager_ = nullptr;
    std::vector<TaskRef> parked;
    parked.reserve(parked_.size());
    for (auto& [task, ref] : parked_) {
        parked.push_back(std::move(ref));
    }
    parked_.clear();
    return parked;
}

void ParkedAdvises::Reopen(CCommMgr& manager) {
    std::lock_guard guard(lock_);
    manager_ = &manager;
}

std::size_t ParkedAdvises::Count() {
    std::lock_guard guard(lock_);
    return parked_.size();
}

}  // namespace qy
