// Events and waits: which index wins, how many waiters a signal releases, and when a wait gives up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/sync.h"

namespace {

using qy::Event;
using Kind = qy::Event::Kind;
using SteadyClock = std::chrono::steady_clock;

constexpr DWORD kGenerousMs = 10'000;  // an outcome that must happen waits this long at most
constexpr DWORD kQuietMs = 100;        // how long a thing that must not happen is given to happen

TEST(EventTest, SignalIsConsumedByAutoResetAndKeptByManualReset) {
    struct Case {
        const char* name;
        Kind kind;
        bool initiallySet;
        int sets;
        bool secondWait;
    };
    const Case cases[] = {
        {"manual, set once", Kind::ManualReset, false, 1, true},
        {"manual, initially set", Kind::ManualReset, true, 0, true},
        {"auto, set once", Kind::AutoReset, false, 1, false},
        {"auto, initially set", Kind::AutoReset, true, 0, false},
        {"auto, sets collapse into one signal", Kind::AutoReset, false, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event event(c.kind, c.initiallySet);
        for (int i = 0; i < c.sets; ++i) event.Set();
        EXPECT_TRUE(event.IsSet());
        EXPECT_TRUE(event.IsSet()) << "IsSet must not consume the signal";
        EXPECT_TRUE(event.Wait(0));
        EXPECT_EQ(event.Wait(0), c.secondWait);
        event.Reset();
        EXPECT_FALSE(event.IsSet());
        EXPECT_FALSE(event.Wait(0));
    }
}

TEST(WaitAnyTest, LowestReadyIndexWins) {
    struct Case {
        const char* name;
        bool stopSet;
        bool workSet;
        int expected;
    };
    const Case cases[] = {
        {"both set: stop wins", true, true, 0},
        {"only work", false, true, 1},
        {"only stop", true, false, 0},
        {"neither", false, false, qy::kWaitTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event stop(Kind::ManualReset, c.stopSet);
        Event work(Kind::AutoReset, c.workSet);
        EXPECT_EQ(qy::waitAny({&stop, &work}, 0), c.expected);
        // The auto-reset work signal is taken only when work is the index returned.
        EXPECT_EQ(work.IsSet(), c.workSet && c.expected != 1);
    }
}

TEST(WaitAnyTest, WakesWhenAnotherThreadSets) {
    Event stop(Kind::ManualReset);
    Event work(Kind::AutoReset);
    std::thread setter([&] { work.Set(); });
    EXPECT_EQ(qy::waitAny({&stop, &work}, INFINITE), 1);
    setter.join();
    EXPECT_FALSE(work.IsSet());
}

TEST(WaitAnyTest, TimesOutNoEarlierThanAsked) {
    for (DWORD timeout : {1u, 20u, 60u}) {
        SCOPED_TRACE(timeout);
        Event a(Kind::ManualReset);
        Event b(Kind::AutoReset);
        const auto start = SteadyClock::now();
        EXPECT_EQ(qy::waitAny({&a, &b}, timeout), qy::kWaitTimeout);
        EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(timeout));
        EXPECT_FALSE(a.Wait(timeout));
    }
}

TEST(WaitAnyTest, EmptySetTimesOutAtOnce) { EXPECT_EQ(qy::waitAny({}, INFINITE), qy::kWaitTimeout); }

// Several threads block on one event; counts how many got through.
class Waiters {
public:
    Waiters(Event& event, int count) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, &event] {
                if (event.Wait(kGenerousMs)) {
                    released_.fetch_add(1);
                    wake_.Set();
                }
            });
        }
    }
    ~Waiters() { Join(); }

    // Waits for every waiter to return (released or timed out) and tells how many were released.
    int Join() {
        for (auto& t : threads_) {
            if (t.joinable()) t.join();
        }
        return released_.load();
    }

    // One more release within the generous deadline.
    bool NextRelease() { return wake_.Wait(kGenerousMs); }
    bool AnotherReleaseWithinQuietTime() { return wake_.Wait(kQuietMs); }
    int released() const { return released_.load(); }

private:
    std::atomic<int> released_{0};
    Event wake_{Kind::AutoReset};
    std::vector<std::thread> threads_;
};

// IsSet reads the state without a system call or a lock: it must still see another thread's Set with what
// that thread wrote before it (ThreadSanitizer reports the plain payload otherwise), and its Reset.
TEST(EventTest, IsSetSeesAnotherThreadsSetAndReset) {
    for (Kind kind : {Kind::ManualReset, Kind::AutoReset}) {
        SCOPED_TRACE(kind == Kind::ManualReset ? "manual" : "auto");
        Event event(kind);
        Event resetNow(Kind::AutoReset);
        Event wasReset(Kind::AutoReset);
        int payload = 0;
        std::thread other([&] {
            payload = 42;
            event.Set();
            if (resetNow.Wait(kGenerousMs)) event.Reset();
            wasReset.Set();
        });
        while (!event.IsSet()) std::this_thread::yield();
        EXPECT_EQ(payload, 42);
        EXPECT_TRUE(event.IsSet()) << "IsSet must not consume the signal";
        resetNow.Set();
        ASSERT_TRUE(wasReset.Wait(kGenerousMs));
        EXPECT_FALSE(event.IsSet());
        EXPECT_FALSE(event.Wait(0));
        other.join();
    }
}

TEST(EventTest, AutoResetReleasesExactlyOneWaiterPerSet) {
    constexpr int kWaiters = 6;
    Event event(Kind::AutoReset);
    Waiters waiters(event, kWaiters);
    for (int round = 1; round <= kWaiters; ++round) {
        event.Set();
        ASSERT_TRUE(waiters.NextRelease()) << "round " << round;
        // A second waiter slipping through on the same signal would show up here.
        if (round == 1) {
            EXPECT_FALSE(waiters.AnotherReleaseWithinQuietTime());
        }
        EXPECT_EQ(waiters.released(), round);
    }
    EXPECT_FALSE(event.IsSet());
}

TEST(EventTest, ManualResetReleasesEveryWaiter) {
    // Set wakes its first few sleepers once its lock is gone and any further ones under it: both kinds.
    for (int count : {6, 20}) {
        SCOPED_TRACE(count);
        Event event(Kind::ManualReset);
        Waiters waiters(event, count);
        event.Set();
        EXPECT_EQ(waiters.Join(), count);
        EXPECT_TRUE(event.IsSet());
    }
}

// Set wakes its sleeper after it has let go of the event, and a thread's waits share one sleeper record:
// a waiter that destroys the event as soon as its wait returns, and then waits on further events and ends,
// must find neither the event nor its record touched afterwards (AddressSanitizer and ThreadSanitizer
// report it otherwise), and no wait may miss its Set.
TEST(EventTest, AWaiterMayDestroyTheEventThatReleasedItAndWaitAgain) {
    constexpr int kRounds = 300;
    for (Kind kind : {Kind::ManualReset, Kind::AutoReset}) {
        SCOPED_TRACE(kind == Kind::ManualReset ? "manual" : "auto");
        for (int round = 0; round < kRounds; ++round) {
            auto* first = new Event(kind);
            Event second(kind);
            Event sleeping(Kind::ManualReset);
            std::atomic<int> released{0};
            std::thread waiter([&] {
                sleeping.Set();
                if (first->Wait(kGenerousMs)) released.fetch_add(1);
                delete first;
                if (second.Wait(kGenerousMs)) released.fetch_add(1);
            });
            ASSERT_TRUE(sleeping.Wait(kGenerousMs));
            first->Set();
            second.Set();
            waiter.join();
            ASSERT_EQ(released.load(), 2) << "round " << round;
        }
    }
}

TEST(EventTest, RacingWaitersNeverTakeMoreSignalsThanWereGiven) {
    // Each Set is given only after the previous signal was taken, so every Set is exactly one release.
    constexpr int kThreads = 4;
    constexpr int kSignals = 400;
    Event work(Kind::AutoReset);
    Event taken(Kind::AutoReset);
    Event stop(Kind::ManualReset);
    std::atomic<int> takes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            while (qy::waitAny({&stop, &work}, kGenerousMs) == 1) {
                takes.fetch_add(1);
                taken.Set();
            }
        });
    }
    for (int i = 0; i < kSignals; ++i) {
        work.Set();
        ASSERT_TRUE(taken.Wait(kGenerousMs));
    }
    stop.Set();
    for (auto& t : threads) t.join();
    EXPECT_EQ(takes.load(), kSignals);
}

}  // namespace
