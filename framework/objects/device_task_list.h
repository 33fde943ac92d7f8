#pragma once
// DeviceTaskList: the tasks of one device that wait in its manager's queue, in listing order, with an index
// by task, so that taking out the task the worker serves costs O(1) however many tasks the device has.
//
// A unit's PrepareTask gathers a batch from the due tasks through OfferDue. Each listing may carry a batch
// place, which the device gives when the task is listed (CDevice::BatchPlaceOf): a group (tasks of different
// groups never share a batch) and a position (the unit's start address). OfferDue hands out, in listing
// order, the due listings of one group whose position lies in a range, at O(log n) each: listings not yet
// due wait in a heap by due time, due ones are indexed by group and position, so neither the tasks that
// are not due nor those too far away to share a read are looked at. The list can still be walked like a
// list (begin, end, erase).
//
// A listing's due time is taken when it is listed and checked against the task's GetTimeToDue before the
// listing is offered: a task listed before its queued time was stamped comes due later than first taken,
// and is put back to wait for its real due time.
//
// A task is normally listed once; listing it again keeps both places, and Remove takes the older one.
// Not thread-safe: the owning device's task-list lock guards every call. The list holds no counts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <optional>
#include <queue>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace qy {

class CTask;

// What a visitor of OfferDueUntil does with the task offered.
enum class DueOffer { Skip, Take, Stop };

// Where a listed task may join a batch (see OfferDue).
struct BatchPlace {
    std::uint64_t group = 0;
    std::int64_t position = 0;
};

class DeviceTaskList {
    using Sequence = std::uint64_t;  // listing order
    struct Listing {
        CTask* task;
        Sequence sequence;
        std::optional<BatchPlace> place;
        std::int64_t due = 0;  // counter ticks; placed listings only
        bool isDue = false;    // in due_, else waiting in pending_
    };
    using List = std::list<Listing>;

public:
    // Walks the listings as tasks.
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = CTask*;
        using difference_type = std::ptrdiff_t;
        using pointer = CTask* const*;
        using reference = CTask* const&;

        iterator() = default;
        reference operator*() const { return base_->task; }
        iterator& operator++() {
            ++base_;
            return *this;
        }
        iterator operator++(int) { return iterator(base_++); }
        iterator& operator--() {
            --base_;
            return *this;
        }
        iterator operator--(int) { return iterator(base_--); }
        friend bool operator==(const iterator&, const iterator&) = default;

    private:
        friend class DeviceTaskList;
        explicit iterator(List::iterator base) : base_(base) {}
        List::iterator base_;
    };

    iterator begin() noexcept { return iterator(list_.begin()); }
    iterator end() noexcept { return iterator(list_.end()); }
    std::size_t size() const noexcept { return list_.size(); }
    bool empty() const noexcept { return list_.empty(); }

    // Appends the task; with a place, it is also indexed for OfferDue (the task's GetTimeToDue is read).
    void push_back(CTask* task, std::optional<BatchPlace> place = std::nullopt);
    // Takes out the task at position; the position after it.
    iterator erase(iterator position);
    // Takes out the task's oldest listing; false when it is not listed.
    bool Remove(CTask* task);
    bool Contains(CTask* task) const;
    void clear() noexcept;

    // Answers whether the offered task was taken into the batch; a taken task leaves the list.
    using DueVisitor = std::function<bool(CTask* task)>;
    // Offers, in listing order, every listing placed in group at a position from low to high whose task
    // is due now (GetTimeToDue() <= 0). The visitor must not change the list itself.
    void OfferDue(std::uint64_t group, std::int64_t low, std::int64_t high, const DueVisitor& visit);
    // For a unit whose batches take due tasks in listing order up to a limit: offers, in listing order, the
    // due listings placed in group at exactly position, and stops at the first Stop; a Take leaves the
    // list. O(log n) for each listing offered, none for those after the stop. The visitor must not change
    // the list itself.
    using DueWalker = std::function<DueOffer(CTask* task)>;
    void OfferDueUntil(std::uint64_t group, std::int64_t position, const DueWalker& visit);
    // For a unit whose batches take tasks ahead of their due time: offers, in listing order, every listing
    // placed in group at a position from low to high, due or not. O(log n) for each listing offered. The
    // visitor must not change the list itself.
    void OfferPlaced(std::uint64_t group, std::int64_t low, std::int64_t high, const DueVisitor& visit);

private:
    using DueKey = std::tuple<std::uint64_t, std::int64_t, Sequence>;  // group, position, sequence
    struct PendingKey {
        std::int64_t due;
        Sequence sequence;
        bool operator>(const PendingKey& other) const {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };

    static DueKey KeyOf(const Listing& listing) {
        return {listing.place->group, listing.place->position, listing.sequence};
    }
    // The sequences of index's keys in group at a position from low to high, in listing order.
    static std::vector<Sequence> InRange(const std::set<DueKey>& index, std::uint64_t group, std::int64_t low,
                                         std::int64_t high);
    void Unindex(List::iterator listing);
    void Wait(List::iterator listing, std::int64_t due);
    // Moves the placed listings due by now from the heap into the due index.
    void Refresh(std::int64_t now);

    List list_;
    std::unordered_map<CTask*, std::vector<List::iterator>> places_;  // oldest listing first
    std::unordered_map<Sequence, List::iterator> placed_;
    std::priority_queue<PendingKey, std::vector<PendingKey>, std::greater<PendingKey>> pending_;  // may hold stale keys
    std::set<DueKey> due_;
    std::set<DueKey> byPlace_;  // every placed listing, due or not
    Sequence nextSequence_ = 0;
};

}  // namespace qy
