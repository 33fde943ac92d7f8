#include "framework/objects/device_task_list.h"

#include <algorithm>

namespace qy {

void DeviceTaskList::push_back(CTask* task) {
    list_.push_back(task);
    places_[task].push_back(std::prev(list_.end()));
}

DeviceTaskList::iterator DeviceTaskList::erase(iterator position) {
    if (auto found = places_.find(*position); found != places_.end()) {
        std::erase(found->second, position);
        if (found->second.empty()) {
            places_.erase(found);
        }
    }
    return list_.erase(position);
}

bool DeviceTaskList::Remove(CTask* task) {
    auto found = places_.find(task);
    if (found == places_.end()) {
        return false;
    }
    list_.erase(found->second.front());
    found->second.erase(found->second.begin());
    if (found->second.empty()) {
        places_.erase(found);
    }
    return true;
}

bool DeviceTaskList::Contains(CTask* task) const { return places_.contains(task); }

void DeviceTaskList::clear() noexcept {
    list_.clear();
    places_.clear();
}

}  // namespace qy
