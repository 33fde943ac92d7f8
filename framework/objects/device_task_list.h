#pragma once
// DeviceTaskList: the tasks of one device that wait in its manager's queue, in listing order, with an index
// by task, so that taking out the task the worker serves costs O(1) however many tasks the device has.
// A unit's PrepareTask walks it like a list (begin, end, erase) while it gathers a batch.
//
// A task is normally listed once; listing it again keeps both places, and Remove takes the older one.
// Not thread-safe: the owning device's task-list lock guards every call. The list holds no counts.
#include <cstddef>
#include <list>
#include <unordered_map>
#include <vector>

namespace qy {

class CTask;

class DeviceTaskList {
public:
    using List = std::list<CTask*>;
    using iterator = List::iterator;
    using const_iterator = List::const_iterator;

    iterator begin() noexcept { return list_.begin(); }
    iterator end() noexcept { return list_.end(); }
    const_iterator begin() const noexcept { return list_.begin(); }
    const_iterator end() const noexcept { return list_.end(); }
    std::size_t size() const noexcept { return list_.size(); }
    bool empty() const noexcept { return list_.empty(); }

    void push_back(CTask* task);
    // Takes out the task at position; the position after it.
    iterator erase(iterator position);
    // Takes out the task's oldest listing; false when it is not listed.
    bool Remove(CTask* task);
    bool Contains(CTask* task) const;
    void clear() noexcept;

private:
    List list_;
    std::unordered_map<CTask*, std::vector<iterator>> places_;  // oldest listing first
};

}  // namespace qy
