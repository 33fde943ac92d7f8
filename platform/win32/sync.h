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

// A signalled/non-signalled flag threads can wait on. A manual-reset event stays set until Reset and
// releases every waiter; an auto-reset event releases exactly one waiter and resets itself.
// Thread-safe; the object must outlive every wait on it. What a thread wrote before Set is visible to a
// thread whose wait that Set ended.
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
    bool IsSet() const;
    // Waits up to timeoutMs (INFINITE for no limit). True when the event was taken (and, for an
    // auto-reset event, reset by this wait); false on time-out.
    bool Wait(DWORD timeoutMs);

    Kind kind() const { return kind_; }
    int nativeHandle() const { return fd_; }  // for the platform layer's own waits

    // Consumes the signal of an auto-reset event if it is set; for a manual-reset event reports
    // whether it is set. Used by waitAny after the descriptor polled readable.
    bool TryTake();

private:
    Kind kind_;
    int fd_;
    // Pairs every Set (release) with the wait it ends (acquire); the descriptor alone orders the two for
    // the processor but not in the language's memory model.
    std::atomic<std::uint64_t> sets_{0};
};

constexpr int kWaitTimeout = -1;

// Waits until one of the events is signalled or the time-out passes (INFINITE for none) and returns the
// lowest index that is ready (taking an auto-reset signal), or kWaitTimeout. With a stop event at index 0
// a stop always wins over work that is ready at the same time. Time-outs run on the steady clock.
int waitAny(std::span<Event* const> events, DWORD timeoutMs);
inline int waitAny(std::initializer_list<Event*> events, DWORD timeoutMs) {
    return waitAny(std::span<Event* const>(events.begin(), events.size()), timeoutMs);
}

}  // namespace qy
