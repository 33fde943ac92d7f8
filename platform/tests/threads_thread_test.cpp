// Threads that start suspended, thread ids, and per-thread records that follow a thread's life.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/win32/library.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"
#include "platform/win32/thread_attach.h"

namespace {

using qy::Event;
using qy::Thread;
using Kind = qy::Event::Kind;

constexpr DWORD kGenerousMs = 10'000;
// How long a thing that must not happen is watched for. Unlike the limit above, it is spent in
// full on every passing run.
constexpr DWORD kQuietMs = 100;

TEST(ThreadTest, SuspendedThreadRunsNothingUntilResumed) {
    std::atomic<DWORD> seenId{0};
    Event entered(Kind::ManualReset);
    Thread thread(
        [&] {
            // Set comes before the id is stored, so entered alone does not make seenId ready; the
            // test reads it only after the thread has ended.
            entered.Set();
            seenId = GetCurrentThreadId();
            return DWORD{42};
        },
        Thread::StartMode::Suspended);

    EXPECT_NE(thread.id(), 0u);
    EXPECT_NE(thread.id(), GetCurrentThreadId());
    // Gives a thread that wrongly started the time to show itself; a check without any wait could
    // pass just because the thread was slow.
    EXPECT_FALSE(entered.Wait(kQuietMs));
    EXPECT_FALSE(thread.Wait(0));
    // Until the function has returned, the exit code reads STILL_ACTIVE; the 42 appears only after
    // the end.
    EXPECT_EQ(thread.exitCode(), STILL_ACTIVE);

    EXPECT_TRUE(thread.Resume());
    EXPECT_FALSE(thread.Resume()) << "only the first Resume releases the thread";
    ASSERT_TRUE(thread.Wait(kGenerousMs));
    EXPECT_EQ(thread.exitCode(), 42u);
    // The id handed out before the thread ran must be the one it sees for itself.
    EXPECT_EQ(seenId.load(), thread.id());
    EXPECT_TRUE(thread.endedEvent().IsSet());
}

TEST(ThreadTest, DestroyingASuspendedThreadNeverRunsItsFunction) {
    std::atomic<bool> ran{false};
    {
        // The closing brace destroys a thread that was never resumed. That must return without
        // running the function, which the flag proves.
        Thread thread([&] { ran = true; return DWORD{0}; }, Thread::StartMode::Suspended);
    }
    EXPECT_FALSE(ran.load());
}

TEST(ThreadTest, EndCanBeAwaitedTogetherWithAStopEvent) {
    Event stop(Kind::ManualReset);
    Event go(Kind::ManualReset);
    // 7 means that go released the worker and 1 that its wait timed out, so the exit code tells
    // the two apart.
    Thread worker([&] { return go.Wait(kGenerousMs) ? DWORD{7} : DWORD{1}; });
    // The worker is still blocked on go here, so neither event can be set and a zero wait must
    // time out.
    EXPECT_EQ(qy::waitAny({&stop, &worker.endedEvent()}, 0), qy::kWaitTimeout);
    go.Set();
    // stop stays unset, so index 1 can only come from the worker's end.
    EXPECT_EQ(qy::waitAny({&stop, &worker.endedEvent()}, kGenerousMs), 1);
    worker.Join();
    EXPECT_EQ(worker.exitCode(), 7u);
}

TEST(ThreadTest, IdsDifferPerThreadAndShareTheProcess) {
    std::atomic<DWORD> otherProcess{0};
    Thread other([&] {
        otherProcess = GetCurrentProcessId();
        // The thread's own id travels out as its exit code and is compared with id() after the
        // join.
        return GetCurrentThreadId();
    });
    other.Join();
    EXPECT_EQ(other.exitCode(), other.id());
    EXPECT_NE(other.id(), GetCurrentThreadId());
    EXPECT_EQ(otherProcess.load(), GetCurrentProcessId());
}

TEST(ThreadTest, SleepLastsAtLeastItsTime) {
    // Only the lower bound is checked, since a busy machine may stretch any sleep. Zero is
    // included as the shortest request.
    for (DWORD ms : {0u, 1u, 25u}) {
        SCOPED_TRACE(ms);
        const auto start = std::chrono::steady_clock::now();
        Sleep(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
    }
}

// A record that reports its creation and deletion, and on which thread it was deleted.
struct Tracker {
    // Guards deletedOn, because records may be deleted on several threads at once. The counters
    // are atomic and are read without it.
    std::mutex mutex;
    std::vector<DWORD> deletedOn;
    std::atomic<int> created{0};
    std::atomic<int> deleted{0};
};

struct Record {
    explicit Record(Tracker& t) : tracker(t), owner(GetCurrentThreadId()) { tracker.created++; }
    ~Record() {
        std::lock_guard lock(tracker.mutex);
        tracker.deletedOn.push_back(GetCurrentThreadId());
        tracker.deleted++;
    }
    // A reference, used by the destructor: the tracker must outlive every record, so the tests
    // declare it before the registry.
    Tracker& tracker;
    DWORD owner;
};

// The factory keeps only a reference to the tracker and makes one record per call, on the thread
// that asked for it, which is how owner gets its value.
auto FactoryFor(Tracker& tracker) {
    return [&tracker] { return std::make_unique<Record>(tracker); };
}

TEST(ThreadRecordsTest, OneRecordPerThreadDeletedWhenTheThreadEnds) {
    Tracker tracker;
    qy::PerThreadRecord<Record> records(FactoryFor(tracker));

    // Find only looks, while Get creates the record on first use. Calling Find first shows that it
    // makes none.
    EXPECT_EQ(records.Find(), nullptr);
    Record* mine = records.Get();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(records.Get(), mine);
    EXPECT_EQ(records.Find(), mine);
    EXPECT_EQ(mine->owner, GetCurrentThreadId());

    Record* theirs = nullptr;
    DWORD theirId = 0;
    {
        Thread other([&] {
            theirs = records.Get();
            theirId = GetCurrentThreadId();
            return DWORD{0};
        });
        // The deletion belongs to the thread's end, so the counts below are settled only after the
        // join.
        other.Join();
    }
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(tracker.created.load(), 2);
    // Must hold before deletedOn[0] is read, as the vector would otherwise be empty.
    ASSERT_EQ(tracker.deleted.load(), 1);
    EXPECT_EQ(tracker.deletedOn[0], theirId) << "a record is deleted on its own thread as it ends";
    EXPECT_EQ(records.Count(), 1u);
    EXPECT_EQ(records.Find(), mine);
}

// The counts run as follows: two records are created, DropCurrent deletes one, DropAll the other,
// then the second thread makes a third record that is deleted as that thread ends.
TEST(ThreadRecordsTest, DropCurrentAndDropAllDeleteAtOnceAndAllowANewRecord) {
    Tracker tracker;
    qy::PerThreadRecord<Record> records(FactoryFor(tracker));
    Event got(Kind::ManualReset);
    Event dropped(Kind::ManualReset);
    std::atomic<bool> freshAfterDrop{false};
    Thread other([&] {
        records.Get();
        got.Set();
        dropped.Wait(kGenerousMs);
        // Find must see nothing although this thread had a record before: the other thread's
        // DropAll removed it. Get must then build a new one.
        freshAfterDrop = records.Find() == nullptr && records.Get() != nullptr;
        return DWORD{0};
    });
    // Makes sure that the other thread's record exists before DropAll runs; otherwise the count of
    // 2 would depend on timing.
    ASSERT_TRUE(got.Wait(kGenerousMs));
    records.Get();
    records.DropCurrent();
    EXPECT_EQ(records.Find(), nullptr);
    EXPECT_EQ(tracker.deleted.load(), 1);

    // Deletes a record that belongs to another, still living thread, which is blocked on dropped
    // and not using it.
    records.DropAll();
    EXPECT_EQ(tracker.deleted.load(), 2);
    EXPECT_EQ(records.Count(), 0u);
    dropped.Set();
    other.Join();
    EXPECT_TRUE(freshAfterDrop.load());
    EXPECT_EQ(tracker.created.load(), 3);
    EXPECT_EQ(tracker.deleted.load(), 3) << "the fresh record still goes with its thread";
}

TEST(ThreadRecordsTest, ThreadsMayOutliveTheRegistry) {
    Tracker tracker;
    Event got(Kind::ManualReset);
    Event registryGone(Kind::ManualReset);
    // Held by pointer so that the test can destroy the registry while the other thread is still
    // running.
    auto records = std::make_unique<qy::PerThreadRecord<Record>>(FactoryFor(tracker));
    Thread other([&] {
        // The only use of records on this thread, and it comes before got is set; afterwards the
        // main thread resets the pointer.
        records->Get();
        got.Set();
        registryGone.Wait(kGenerousMs);
        return DWORD{0};  // the thread's end must not reach into the destroyed registry
    });
    ASSERT_TRUE(got.Wait(kGenerousMs));
    records.reset();
    EXPECT_EQ(tracker.deleted.load(), 1) << "the owner's unload deletes every record";
    registryGone.Set();
    other.Join();
    // Still 1: the record went with the registry, and the thread's end must not delete it a second
    // time.
    EXPECT_EQ(tracker.deleted.load(), 1);
}

TEST(ThreadRecordsTest, AFailingFactoryLeavesNoRecord) {
    int calls = 0;
    qy::PerThreadRecord<int> records([&calls]() -> std::unique_ptr<int> {
        // Only the first call throws. The exception must pass through Get and leave nothing
        // stored, so that the next Get calls the factory again and gets its record.
        if (++calls == 1) throw std::runtime_error("no memory");
        return std::make_unique<int>(5);
    });
    EXPECT_THROW(records.Get(), std::runtime_error);
    EXPECT_EQ(records.Count(), 0u);
    ASSERT_NE(records.Get(), nullptr);
    EXPECT_EQ(*records.Get(), 5);
}

TEST(ThreadRecordsTest, EveryRecordIsDeletedOnceUnderConcurrentUseAndDrops) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    Tracker tracker;
    qy::PerThreadRecord<Record> records(FactoryFor(tracker));
    std::atomic<int> running{kThreads};
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.push_back(std::make_unique<Thread>([&, i] {
            // The main thread's DropAll may delete a record at any moment, so it is never dereferenced here.
            for (int r = 0; r < kRounds; ++r) {
                if (records.Get() == nullptr) return DWORD{1};
                // Adding i staggers the drops: thread 0 drops in rounds 0, 3, 6 and thread 1 in
                // rounds 2, 5, 8, so creations and drops on different threads keep mixing.
                if ((r + i) % 3 == 0) records.DropCurrent();
            }
            running--;
            return DWORD{0};
        }));
    }
    while (running.load() > 0) records.DropAll();
    for (auto& t : threads) {
        // Records still left when the main loop stops are deleted as their threads end, so every
        // thread is joined before the counts are compared.
        t->Join();
        EXPECT_EQ(t->exitCode(), 0u);
    }
    threads.clear();
    // How many records are made depends on timing, so only the balance is checked: fewer deletions
    // would mean a leak, more a double delete.
    EXPECT_EQ(tracker.created.load(), tracker.deleted.load());
}

// A library's unload that waits for a thread of its own which sleeps inside the unload: the thread must not
// need the loader's lock, which the unloading thread holds, to sleep, even when it was never idle before
// (that happens only when the thread's start outran its resume, so this does not show it every run). A
// hang cannot be undone, so it ends the test program with a failure.
TEST(ThreadTest, AThreadFirstSleepingInsideAnUnloadLetsTheUnloadEnd) {
    HMODULE module = LoadLibrary("libqytestunloadjoin.so");
    ASSERT_NE(module, nullptr) << "error " << GetLastError();
    auto start = reinterpret_cast<void (*)()>(GetProcAddress(module, "QyTestStartWorker"));
    ASSERT_NE(start, nullptr);
    // The library is fully loaded by now, so its worker can begin; it then spins until the unload
    // raises the flag.
    start();
    Event unloaded(Kind::ManualReset);
    // The unload runs on a thread of its own so that this one can time it; a direct call that hung
    // would take the test with it.
    std::thread unloader([&] {
        FreeLibrary(module);
        unloaded.Set();
    });
    if (!unloaded.Wait(kGenerousMs)) {
        ADD_FAILURE() << "the unload never ended";
        std::fflush(nullptr);
        // Leaving normally would destroy a std::thread that is still joinable, which terminates
        // the program. _Exit runs no destructors and need not flush, hence the fflush before it.
        std::_Exit(1);
    }
    unloader.join();
}

}  // namespace
