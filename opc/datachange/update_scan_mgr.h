#pragma once
// The update scan: one process-wide thread that visits every active group at its update rate and has it
// send the items whose value or quality changed. The schedule is a min-heap of {group, due time} in
// performance-counter ticks.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "opc/module/manager_thread.h"
#include "platform/win32/sync.h"
#include "platform/win32/types.h"

namespace qy::opc {

class COPCGroup;

// The schedule without its lock or thread, so that its arithmetic can be driven with chosen times.
// A key is "in the scan" while it has an entry in the heap or is being scanned (taken by Next and not yet
// finished); the owner holds the key for exactly that long: it takes a hold when Enter returns true and
// drops it when Leave or Finish return false, or for every key Drain hands back.
template <typename Key>
class ScanSchedule {
public:
    struct Pick {
        std::optional<Key> due;                // the key to scan now
        std::optional<std::int64_t> waitTicks;  // else how long until the next is due; none: empty heap
    };

    // A key that becomes active is due at once. True when the key newly entered the scan. A key being
    // scanned stays in its current pass: it goes back in when that pass finishes, and is not entered
    // twice (which would scan it twice per period).
    bool Enter(Key key, std::int64_t now) {
        if (current_ && *current_ == key) {
            currentWanted_ = true;
            return false;
        }
        if (Find(key) != heap_.end()) return false;
        Push(Entry{key, now});
        return true;
    }

    // True when the key's entry was taken out of the heap (the owner drops its hold). A key being scanned
    // is marked to be let go when its pass finishes.
    bool Leave(Key key) {
        if (current_ && *current_ == key) {
            currentWanted_ = false;
            return false;
        }
        auto it = Find(key);
        if (it == heap_.end()) return false;
        heap_.erase(it);
        std::make_heap(heap_.begin(), heap_.end(), Later);
        return true;
    }

    // Moves a scheduled key's due time by `deltaTicks`; false when the key is not in the heap.
    bool Move(Key key, std::int64_t deltaTicks) {
        auto it = Find(key);
        if (it == heap_.end()) return false;
        it->due += deltaTicks;
        std::make_heap(heap_.begin(), heap_.end(), Later);
        return true;
    }

    // The top key when it is due within `toleranceTicks` of now (it becomes the one being scanned),
    // else the ticks until it is due. Not called while a key is being scanned.
    Pick Next(std::int64_t now, std::int64_t toleranceTicks) {
        if (heap_.empty()) return {};
        const std::int64_t until = heap_.front().due - now;
        if (until > toleranceTicks) return Pick{std::nullopt, until};
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        current_ = heap_.back().key;
        heap_.pop_back();
        currentWanted_.reset();
        return Pick{current_, std::nullopt};
    }

    // Ends the pass of the key being scanned: `active` is what the scan found, `nextDue` the due time it
    // computed. True when the key goes back into the heap (the hold stays), false when it leaves the scan.
    // A key that left and came back during its pass after the scan found it inactive is due at once.
    bool Finish(bool active, std::int64_t nextDue, std::int64_t now) {
        const Key key = *current_;
        const bool wanted = currentWanted_.value_or(active);
        current_.reset();
        currentWanted_.reset();
        if (!wanted) return false;
        Push(Entry{key, active ? nextDue : now});
        return true;
    }

    // Empties the heap and hands back every key in it.
    std::vector<Key> Drain() {
        std::vector<Key> keys;
        for (const Entry& e : heap_) keys.push_back(e.key);
        heap_.clear();
        return keys;
    }

    bool Contains(Key key) const { return Find(key) != heap_.end() || (current_ && *current_ == key); }
    std::optional<std::int64_t> DueOf(Key key) const {
        auto it = Find(key);
        if (it == heap_.end()) return std::nullopt;
        return it->due;
    }
    std::size_t Size() const { return heap_.size(); }

private:
    struct Entry {
        Key key;
        std::int64_t due;
    };
    static bool Later(const Entry& a, const Entry& b) { return a.due > b.due; }
    void Push(Entry entry) {
        heap_.push_back(entry);
        std::push_heap(heap_.begin(), heap_.end(), Later);
    }
    auto Find(Key key) { return std::find_if(heap_.begin(), heap_.end(), [&](const Entry& e) { return e.key == key; }); }
    auto Find(Key key) const {
        return std::find_if(heap_.begin(), heap_.end(), [&](const Entry& e) { return e.key == key; });
    }

    std::vector<Entry> heap_;
    std::optional<Key> current_;
    std::optional<bool> currentWanted_;  // set when the key left or came back during its pass
};

// The process's update scan (one instance through SharedManager, see shared_manager.h). While a group is
// in the scan, the scan holds it: one COM reference and one unit of its hold count.
//
// Locks: the scan lock guards the schedule; it is taken inside a group's lock (Add/Remove/Reschedule run
// with the group lock held) and never held while a group is scanned or a reference is released. The scan
// thread scans a group under that group's lock and delivers its streams afterwards with no lock held.
class CUpdateScanMgr {
public:
    CUpdateScanMgr();
    // Stops the thread: it lets every group still scheduled go. When the last group goes on the scan
    // thread itself (a sink released it), the thread is not joined but ends on its own right after.
    ~CUpdateScanMgr();
    CUpdateScanMgr(const CUpdateScanMgr&) = delete;
    CUpdateScanMgr& operator=(const CUpdateScanMgr&) = delete;

    // Called with the group's lock held.
    void AddGroupToScan(COPCGroup& group);
    void RemoveGroupFromScan(COPCGroup& group);
    // The group's due time moves by the difference of the rates; a group not scheduled is left alone.
    void RescheduleGroup(COPCGroup& group, DWORD oldRateMs, DWORD newRateMs);
    // Makes the thread look at the schedule again (after a test moved the counter).
    void Wake();

    // Performance-counter ticks per millisecond, read once.
    std::int64_t TicksPerMs() const;

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    ManagerThread thread_;  // last: stopped and joined before the state goes
};

}  // namespace qy::opc
