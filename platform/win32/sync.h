#pragma once
// Kernel synchronisation objects: recursive critical sections and manual- or auto-reset events.
// Every lock the device servers take may be re-entered by the thread that holds it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>

#include "platform/win32/types.h"

namespace qy {

// A recursive lock. Lock/Unlock pair per entry; the holder may enter again.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() { mutex_.lock(); }
    bool TryLock() { return mutex_.try_lock(); }
    void Unlock() { mutex_.unlock(); }

    // For std::lock_guard / std::unique_lock.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mutex_;
};

struct EventWaitLink;

// A signalled/non-signalled flag threads can wait on. A manual-reset event stays set until Reset and
// releases every waiter; an auto-reset event releases exactly one waiter and resets itself.
// Thread-safe; the object must outlive every wait on it and every Set (a wait returns only after the Set that
// ended it has left the event, so the waiter may then destroy it; IsSet gives no such promise). What a
// thread wrote before Set is visible to a thread whose wait that Set ended, or that saw the event set
// through IsSet.
//
// Kept in user space: the state is a flag under the event's own small lock, and a waiter sleeps on a
// waiter record of its own that Set notifies. Set, Reset and IsSet make no system call unless a thread
// sleeps on the event (then Set costs one wake); IsSet takes no lock at all. The event's lock is a leaf: it
// is held only around the flag and the list of sleeping waiters, never while anything else is called.
class Event {
public:
    enum class Kind { ManualReset, AutoReset };

    explicit Event(Kind kind, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when signalled, without consuming an auto-reset signal.
    bool IsSet() const { return set_.load(std::memory_order_acquire); }
    // Waits up to timeoutMs (INFINITE for no limit). True when the event was taken (and, for an
    // auto-reset event, reset by this wait); false on time-out.
    bool Wait(DWORD timeoutMs);

    Kind kind() const { return kind_; }

    // For waitAny: consumes the signal of an auto-reset event if it is set; for a manual-reset event
    // reports whether it is set.
    bool TryTake();
    // For waitAny: a sleeping waiter's link, notified by every Set until it is unlinked.
    void Link(EventWaitLink& link);
    void Unlink(EventWaitLink& link);

private:
    Kind kind_;
    std::mutex lock_;
    std::atomic<bool> set_;            // written under lock_
    EventWaitLink* waiters_ = nullptr;  // under lock_: the sleeping waiters' links, a doubly linked list
};

constexpr int kWaitTimeout = -1;

// Waits until one of the events is signalled or the time-out passes (INFINITE for none) and returns the
// lowest index that is ready (taking an auto-reset signal), or kWaitTimeout. With a stop event at index 0
// a stop always wins over work that is ready at the same time. Time-outs run on the steady clock.
int waitAny(std::span<Event* const> events, DWORD timeoutMs);
inline int waitAny(std::initializer_list<Event*> events, DWORD timeoutMs) {
    return waitAny(std::span<Event* const>(events.begin(), events.size()), timeoutMs);
}

// Makes the calling thread's wait record now rather than at its first sleep. Making it registers the
// record's end with the thread, which takes the loader's lock: a thread whose first sleep fell inside a
// library's unload, while the unloading thread holds that lock and waits for it to end, never ended.
void PrepareThreadWaits();

}  // namespace qy
