#include "platform/win32/sync.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qy {

namespace {

// The kernel's wait on a 32-bit word: sleeps while word still holds expected, until woken or past the
// deadline on the monotonic clock (the steady clock's); returns at once when the word has changed already.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* deadline) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected, deadline,
              nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWakeOne(std::atomic<std::uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

timespec MonotonicTime(std::chrono::steady_clock::time_point time) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

// The record a thread sleeps on inside waitAny: one per thread, kept for the thread's life (a thread is in
// one waitAny at a time). Set finds it under the event's lock and notifies it after that lock is gone, so the
// woken thread does not at once block on the lock its waker still holds. Set counts itself in `notifying`
// under the event's lock, and the record waits for that count to fall to 0 before it goes: a notification
// never reaches a record that has gone. A notification that arrives after its wait ended only makes the
// thread's next wait look once more.
//
// The record is one word, not a mutex and a condition variable: a notification is one atomic exchange and
// reaches the kernel only when the thread is asleep there, and the woken thread has no lock to take back from
// its waker (with a mutex, a second notification in a row blocked the notifier until the woken thread let go).
struct EventWaiter {
    EventWaiter() = default;
    ~EventWaiter() {
        while (notifying.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }
    EventWaiter(const EventWaiter&) = delete;
    EventWaiter& operator=(const EventWaiter&) = delete;

    static constexpr std::uint32_t kLooking = 0;   // awake, nothing notified since the thread last looked
    static constexpr std::uint32_t kNotified = 1;  // a Set since the thread last looked
    static constexpr std::uint32_t kAsleep = 2;    // asleep in the kernel, nothing notified yet
    std::atomic<std::uint32_t> state{kLooking};
    std::atomic<int> notifying{0};

    void Notify() {
        if (state.exchange(kNotified, std::memory_order_acq_rel) == kAsleep) FutexWakeOne(state);
    }

    // Before the thread looks at its events. An exchange, not a store: it reads the last notification's
    // write, so whatever that Set released (its event's state) is seen by the look that follows.
    void StartLooking() { state.exchange(kLooking, std::memory_order_acq_rel); }

    // Sleeps until a notification since StartLooking, or the deadline (none: no limit); false at the deadline.
    bool Sleep(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
        std::uint32_t looking = kLooking;
        if (!state.compare_exchange_strong(looking, kAsleep, std::memory_order_acq_rel)) return true;
        const std::optional<timespec> until = deadline ? std::optional(MonotonicTime(*deadline)) : std::nullopt;
        for (;;) {
            FutexWait(state, kAsleep, until ? &*until : nullptr);
            if (state.load(std::memory_order_acquire) == kNotified) return true;
            if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
            // Woken for nothing (a signal, or a notification of an earlier wait arriving late): sleep on.
        }
    }
};

namespace {

// The calling thread's record, made on its first wait and deleted with the thread's other thread-local
// objects. Null once it is gone: a wait after that (a library's teardown at process exit, on the exiting
// thread) sleeps on a record of its own on the stack. The pointer and the flag are trivially destructible,
// so they can still be read then.
thread_local EventWaiter* threadWaiter = nullptr;
thread_local bool threadWaiterGone = false;

struct ThreadWaiterOwner {
    ~ThreadWaiterOwner() {
        threadWaiterGone = true;
        delete std::exchange(threadWaiter, nullptr);
    }
};

EventWaiter* ThreadWaiter() {
    if (threadWaiter == nullptr && !threadWaiterGone) {
        thread_local ThreadWaiterOwner owner;
        threadWaiter = new (std::nothrow) EventWaiter;
    }
    return threadWaiter;
}

}  // namespace

void PrepareThreadWaits() { ThreadWaiter(); }

struct EventWaitLink {
    EventWaiter* waiter = nullptr;
    EventWaitLink* previous = nullptr;
    EventWaitLink* next = nullptr;
};

namespace {

using WaitClock = std::chrono::steady_clock;

// The lowest index whose event is ready (taking an auto-reset signal), or kWaitTimeout.
int TakeFirst(std::span<Event* const> events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i]->TryTake()) return static_cast<int>(i);
    }
    return kWaitTimeout;
}

// Sleeps on the waiter until one of the events is taken or the deadline passes, the waiter linked to every
// event meanwhile. Every Set after the waiter's last look wakes it, so no signal is slept through.
int SleepOn(std::span<Event* const> events, std::span<EventWaitLink> links, DWORD timeoutMs, EventWaiter& waiter) {
    std::optional<WaitClock::time_point> deadline;
    if (timeoutMs != INFINITE) deadline = WaitClock::now() + std::chrono::milliseconds(timeoutMs);
    for (std::size_t i = 0; i < events.size(); ++i) {
        links[i].waiter = &waiter;
        events[i]->Link(links[i]);
    }
    int ready = kWaitTimeout;
    for (;;) {
        waiter.StartLooking();
        ready = TakeFirst(events);
        if (ready != kWaitTimeout) break;
        if (!waiter.Sleep(deadline)) {
            ready = TakeFirst(events);  // a signal that came with the deadline still counts
            break;
        }
    }
    for (std::size_t i = 0; i < events.size(); ++i) events[i]->Unlink(links[i]);
    return ready;
}

int SleepOn(std::span<Event* const> events, std::span<EventWaitLink> links, DWORD timeoutMs) {
    if (EventWaiter* waiter = ThreadWaiter()) return SleepOn(events, links, timeoutMs, *waiter);
    EventWaiter waiter;
    return SleepOn(events, links, timeoutMs, waiter);
}

}  // namespace

Event::Event(Kind kind, bool initiallySet) : kind_(kind), set_(initiallySet) {}

Event::~Event() = default;

void Event::Set() {
    // The sleepers are notified once the lock is gone; past the first few (a stop event many threads wait
    // on), under it.
    constexpr std::size_t kAfterLock = 8;
    std::array<EventWaiter*, kAfterLock> later{};
    std::size_t count = 0;
    {
        std::lock_guard guard(lock_);
        set_.store(true, std::memory_order_release);
        for (EventWaitLink* link = waiters_; link != nullptr; link = link->next) {
            if (count < later.size()) {
                link->waiter->notifying.fetch_add(1, std::memory_order_relaxed);
                later[count++] = link->waiter;
            } else {
                link->waiter->Notify();
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        later[i]->Notify();
        later[i]->notifying.fetch_sub(1, std::memory_order_release);
    }
}

void Event::Reset() {
    if (!set_.load(std::memory_order_relaxed)) return;
    std::lock_guard guard(lock_);
    set_.store(false, std::memory_order_relaxed);
}

bool Event::TryTake() {
    if (!set_.load(std::memory_order_acquire)) return false;
    // Taken under the lock even for a manual-reset event: a wait then returns only after the Set that ended it
    // has left the event, so a waiter may destroy the event at once. For an auto-reset event the lock also
    // lets exactly one of several waiters that find it set take the signal.
    std::lock_guard guard(lock_);
    if (!set_.load(std::memory_order_relaxed)) return false;
    if (kind_ == Kind::AutoReset) set_.store(false, std::memory_order_relaxed);
    return true;
}

void Event::Link(EventWaitLink& link) {
    std::lock_guard guard(lock_);
    link.previous = nullptr;
    link.next = waiters_;
    if (waiters_ != nullptr) waiters_->previous = &link;
    waiters_ = &link;
}

void Event::Unlink(EventWaitLink& link) {
    std::lock_guard guard(lock_);
    if (link.previous != nullptr) {
        link.previous->next = link.next;
    } else {
        waiters_ = link.next;
    }
    if (link.next != nullptr) link.next->previous = link.previous;
}

bool Event::Wait(DWORD timeoutMs) {
    Event* self = this;
    return waitAny(std::span<Event* const>(&self, 1), timeoutMs) == 0;
}

int waitAny(std::span<Event* const> events, DWORD timeoutMs) {
    if (events.empty()) return kWaitTimeout;  // nothing could ever be signalled
    if (const int ready = TakeFirst(events); ready != kWaitTimeout || timeoutMs == 0) return ready;
    // Every wait of the suite names a handful of events: their links live on the stack, so a wait costs no
    // allocation. A longer list (none today) gets them from the heap.
    constexpr std::size_t kOnStack = 16;
    if (events.size() <= kOnStack) {
        std::array<EventWaitLink, kOnStack> links;
        return SleepOn(events, std::span<EventWaitLink>(links.data(), events.size()), timeoutMs);
    }
    std::vector<EventWaitLink> links(events.size());
    return SleepOn(events, links, timeoutMs);
}

}  // namespace qy
