#include "platform/win32/sync.h"

#include <array>
#include <condition_variable>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qy {

// The record a thread sleeps on inside waitAny: one per thread, kept for the thread's life (a thread is in
// one waitAny at a time). Set finds it under the event's lock and notifies it after that lock is gone, so the
// woken thread does not at once block on the lock its waker still holds (two more system calls and a switch
// on every wake). Set counts itself in `notifying` under the event's lock, and the record waits for that
// count to fall to 0 before it goes: a notification never reaches a record that has gone. A notification
// that arrives after its wait ended only makes the thread's next wait look once more.
struct EventWaiter {
    EventWaiter() = default;
    ~EventWaiter() {
        while (notifying.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }
    EventWaiter(const EventWaiter&) = delete;
    EventWaiter& operator=(const EventWaiter&) = delete;

    std::mutex lock;
    std::condition_variable changed;
    bool woken = false;  // under lock: a Set since the waiter last looked
    std::atomic<int> notifying{0};

    void Notify() {
        {
            std::lock_guard guard(lock);
            woken = true;
        }
        changed.notify_one();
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

struct EventWaitLink {
    EventWaiter* waiter = nullptr;
    EventWaitLink* previous = nullptr;
    EventWaitLink* next = nullptr;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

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
    std::optional<SteadyClock::time_point> deadline;
    if (timeoutMs != INFINITE) deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (std::size_t i = 0; i < events.size(); ++i) {
        links[i].waiter = &waiter;
        events[i]->Link(links[i]);
    }
    int ready = kWaitTimeout;
    for (;;) {
        {
            std::lock_guard guard(waiter.lock);
            waiter.woken = false;
        }
        ready = TakeFirst(events);
        if (ready != kWaitTimeout) break;
        std::unique_lock guard(waiter.lock);
        const auto woken = [&] { return waiter.woken; };
        if (!deadline) {
            waiter.changed.wait(guard, woken);
        } else if (!waiter.changed.wait_until(guard, *deadline, woken)) {
            guard.unlock();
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
