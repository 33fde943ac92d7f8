#include "framework/objects/device_task_list.h"

#include <algorithm>

#include "framework/base/due_time.h"
#include "framework/tasks/task.h"
#include "framework/base/time_base.h"

namespace qy {

void DeviceTaskList::push_back(CTask* task, std::optional<BatchPlace> place) {
    list_.push_back(Listing{task, nextSequence_++, place});
    const auto listing = std::prev(list_.end());
    places_[task].push_back(listing);
    if (place) {
        placed_.emplace(listing->sequence, listing);
        byPlace_.insert(KeyOf(*listing));
        Wait(listing, CTimeStamp::Now().Count() + task->GetTimeToDue());
    }
}

void DeviceTaskList::Wait(List::iterator listing, std::int64_t due) {
    listing->due = due;
    listing->isDue = false;
    // Keys of listings that left or moved stay in the heap until they surface; rebuilt before they pile up.
    if (pending_.size() > 2 * placed_.size() + 64) {
        pending_ = {};
        for (const auto& [sequence, kept] : placed_) {
            if (!kept->isDue && kept != listing) {
                pending_.push({kept->due, sequence});
            }
        }
    }
    pending_.push({due, listing->sequence});
}

void DeviceTaskList::Unindex(List::iterator listing) {
    if (auto found = places_.find(listing->task); found != places_.end()) {
        std::erase(found->second, listing);
        if (found->second.empty()) {
            places_.erase(found);
        }
    }
    if (listing->place) {
        if (listing->isDue) {
            due_.erase(KeyOf(*listing));
        }
        byPlace_.erase(KeyOf(*listing));
        placed_.erase(listing->sequence);
    }
}

DeviceTaskList::iterator DeviceTaskList::erase(iterator position) {
    Unindex(position.base_);
    return iterator(list_.erase(position.base_));
}

bool DeviceTaskList::Remove(CTask* task) {
    auto found = places_.find(task);
    if (found == places_.end()) {
        return false;
    }
    erase(iterator(found->second.front()));
    return true;
}

bool DeviceTaskList::Contains(CTask* task) const { return places_.contains(task); }

void DeviceTaskList::clear() noexcept {
    list_.clear();
    places_.clear();
    placed_.clear();
    pending_ = {};
    due_.clear();
    byPlace_.clear();
}

std::vector<DeviceTaskList::Sequence> DeviceTaskList::InRange(const std::set<DueKey>& index, std::uint64_t group,
                                                              std::int64_t low, std::int64_t high) {
    std::vector<Sequence> found;
    for (auto key = index.lower_bound({group, low, 0});
         key != index.end() && std::get<0>(*key) == group && std::get<1>(*key) <= high; ++key) {
        found.push_back(std::get<2>(*key));
    }
    std::sort(found.begin(), found.end());
    return found;
}

void DeviceTaskList::Refresh(std::int64_t now) {
    while (!pending_.empty() && IsDue(pending_.top().due - now)) {
        const PendingKey key = pending_.top();
        pending_.pop();
        const auto found = placed_.find(key.sequence);
        if (found == placed_.end() || found->second->isDue || found->second->due != key.due) {
            continue;  // left the list, or waits under a newer key
        }
        const auto listing = found->second;
        if (const std::int64_t toDue = listing->task->GetTimeToDue(); !IsDue(toDue)) {
            Wait(listing, now + toDue);  // stamped after it was listed: due later than first taken
            continue;
        }
        listing->isDue = true;
        due_.insert(KeyOf(*listing));
    }
}

// "Due" is the scheduler's measure (IsDue): a task the worker would hand out now is due here too, so the
// members of a batch due at the instant the worker serves are offered with the task it serves.
void DeviceTaskList::OfferDue(std::uint64_t group, std::int64_t low, std::int64_t high, const DueVisitor& visit) {
    if (low > high) {
        return;
    }
    const std::int64_t now = CTimeStamp::Now().Count();
    Refresh(now);
    for (const Sequence sequence : InRange(due_, group, low, high)) {
        const auto found = placed_.find(sequence);
        if (found == placed_.end()) {
            continue;
        }
        const auto listing = found->second;
        if (const std::int64_t toDue = listing->task->GetTimeToDue(); !IsDue(toDue)) {
            // Its due time moved on since it was found due: it waits for the new one.
            due_.erase(KeyOf(*listing));
            Wait(listing, now + toDue);
            continue;
        }
        if (visit(listing->task)) {
            erase(iterator(listing));
        }
    }
}

void DeviceTaskList::OfferPlaced(std::uint64_t group, std::int64_t low, std::int64_t high, const DueVisitor& visit) {
    if (low > high) {
        return;
    }
    for (const Sequence sequence : InRange(byPlace_, group, low, high)) {
        const auto found = placed_.find(sequence);
        if (found != placed_.end() && visit(found->second->task)) {
            erase(iterator(found->second));
        }
    }
}

void DeviceTaskList::OfferDueUntil(std::uint64_t group, std::int64_t position, const DueWalker& visit) {
    const std::int64_t now = CTimeStamp::Now().Count();
    Refresh(now);
    // Within one position the due keys run in listing order.
    auto key = due_.lower_bound({group, position, 0});
    while (key != due_.end() && std::get<0>(*key) == group && std::get<1>(*key) == position) {
        const auto listing = placed_.at(std::get<2>(*key));
        ++key;  // the offered listing's own key may leave the index below
        if (const std::int64_t toDue = listing->task->GetTimeToDue(); !IsDue(toDue)) {
            due_.erase(KeyOf(*listing));
            Wait(listing, now + toDue);
            continue;
        }
        const DueOffer offer = visit(listing->task);
        if (offer == DueOffer::Stop) return;
        if (offer == DueOffer::Take) erase(iterator(listing));
    }
}

}  // namespace qy
