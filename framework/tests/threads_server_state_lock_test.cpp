// The server-state lock: a waiting writer goes before new readers, a writer waits for every reader, and a
// thread that already holds the lock never queues behind a writer.
//
// Waits for an outcome poll a condition with a generous deadline. A deadline that passes means a thread is
// stuck in the lock for good, so the program reports it and exits rather than hang in a join.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/api/server_state_lock.h"

namespace {

using qy::Event;
using qy::ServerStateLock;

void Await(const std::function<bool()>& condition, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "stuck: %s\n", what);
            std::fflush(stderr);
            std::_Exit(1);
        }
        std::this_thread::yield();
    }
}

void AwaitEvent(Event& event, const char* what) {
    if (!event.Wait(20'000)) {
        std::fprintf(stderr, "stuck: %s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

// The order in which threads got in, as they saw it.
class Log {
public:
    void Add(std::string entry) {
        std::lock_guard guard(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() {
        std::lock_guard guard(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

// A thread that holds the lock shared (depth times over) until told to leave.
class Reader {
public:
    Reader(ServerStateLock& lock, int depth = 1) : thread_([this, &lock, depth] {
        lock.AcquireShared();
        in_.Set();
        if (depth > 1) {
            AwaitEvent(deeper_, "reader waiting to go deeper");
            for (int i = 1; i < depth; ++i) {
                lock.AcquireShared();
            }
            nested_.Set();
        }
        for (int i = 0; i < depth; ++i) {
            AwaitEvent(leave_, "reader waiting to leave");
            leave_.Reset();
            lock.Release();
            left_.Set();
        }
    }) {
        AwaitEvent(in_, "reader getting in");
    }
    ~Reader() { thread_.join(); }

    void GoDeeper() {
        deeper_.Set();
        AwaitEvent(nested_, "nested shared acquire behind a waiting writer");
    }
    // Ends one level of the hold and waits until it is released.
    void LeaveOnce() {
        left_.Reset();
        leave_.Set();
        AwaitEvent(left_, "reader leaving");
    }

private:
    Event in_{Event::Kind::ManualReset};
    Event deeper_{Event::Kind::ManualReset};
    Event nested_{Event::Kind::ManualReset};
    Event leave_{Event::Kind::ManualReset};
    Event left_{Event::Kind::ManualReset};
    std::thread thread_;
};

// A thread that takes the lock exclusively, notes how many readers were inside, and leaves.
class Writer {
public:
    Writer(ServerStateLock& lock, Log& log) : thread_([this, &lock, &log] {
        lock.AcquireExclusive();
        readersWhenIn = lock.ReaderCount();
        log.Add("writer");
        in_.Set();
        lock.Release();
    }) {}
    ~Writer() { thread_.join(); }

    bool IsIn() { return in_.IsSet(); }
    // For a check that the writer stays out: false when it did not get in within ms.
    bool GetsInWithin(DWORD ms) { return in_.Wait(ms); }
    void AwaitIn() { AwaitEvent(in_, "writer getting in"); }
    LONG readersWhenIn = -1;

private:
    Event in_{Event::Kind::ManualReset};
    std::thread thread_;
};

TEST(ServerStateLockTest, WaitingWriterBlocksNewReaders) {
    ServerStateLock lock;
    Log log;
    Reader first(lock);
    Writer writer(lock, log);
    Await([&] { return lock.WriterInside(); }, "writer reaching the entry lock");

    std::thread second([&] {
        lock.AcquireShared();
        log.Add("new reader");
        lock.Release();
    });
    Await([&] { return lock.QueuedAtEntry() == 1; }, "new reader queueing behind the writer");
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(lock.ReaderCount(), 1);

    first.LeaveOnce();
    second.join();
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"writer", "new reader"}));
}

TEST(ServerStateLockTest, WriterWaitsForEveryReader) {
    ServerStateLock lock;
    Log log;
    Reader a(lock);
    Reader b(lock);
    Writer writer(lock, log);
    Await([&] { return lock.WriterInside(); }, "writer reaching the entry lock");

    a.LeaveOnce();
    EXPECT_EQ(lock.ReaderCount(), 1);
    EXPECT_FALSE(writer.GetsInWithin(20)) << "b still holds the lock";

    b.LeaveOnce();
    writer.AwaitIn();
    EXPECT_EQ(writer.readersWhenIn, 0);
}

TEST(ServerStateLockTest, NestedSharedHoldDoesNotQueueBehindWaitingWriter) {
    ServerStateLock lock;
    Log log;
    Reader reader(lock, 2);
    Writer writer(lock, log);
    Await([&] { return lock.WriterInside(); }, "writer reaching the entry lock");

    reader.GoDeeper();  // would wait for the writer, which waits for this reader, for ever
    EXPECT_EQ(lock.ReaderCount(), 1) << "a nested hold is not a second reader";

    reader.LeaveOnce();
    EXPECT_EQ(lock.ReaderCount(), 1) << "the outer hold is still there";
    EXPECT_FALSE(writer.IsIn());
    reader.LeaveOnce();
    writer.AwaitIn();
    EXPECT_EQ(writer.readersWhenIn, 0);
}

TEST(ServerStateLockTest, HoldsOfOneThread) {
    ServerStateLock lock;
    lock.Release();  // holding nothing: nothing happens
    EXPECT_EQ(lock.ReaderCount(), 0);

    lock.AcquireShared();
    EXPECT_FALSE(lock.AcquireExclusive()) << "it would wait for its own shared hold";
    EXPECT_EQ(lock.HoldDepth(), 1);
    lock.Release();
    EXPECT_EQ(lock.HoldDepth(), 0);

    ASSERT_TRUE(lock.AcquireExclusive());
    lock.AcquireShared();  // an export called inside the exclusive hold
    EXPECT_TRUE(lock.AcquireExclusive());
    EXPECT_EQ(lock.HoldDepth(), 3);
    EXPECT_EQ(lock.ReaderCount(), 0);
    lock.Release();
    lock.Release();
    EXPECT_TRUE(lock.WriterInside()) << "only the outermost release lets go";
    lock.Release();
    EXPECT_FALSE(lock.WriterInside());

    // Another thread gets in afterwards.
    Log log;
    Writer writer(lock, log);
    writer.AwaitIn();
}

// Readers that come and go without end while writers take turns: every writer gets in (a reader leaving
// as a writer arrives must wake it) and is alone inside (a reader arriving as it comes in must back out).
TEST(ServerStateLockTest, WritersAmidAStreamOfReadersGetInAlone) {
    ServerStateLock lock;
    std::atomic<int> readersInside{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                lock.AcquireShared();
                readersInside.fetch_add(1);
                readersInside.fetch_sub(1);
                lock.Release();
            }
        });
    }
    std::atomic<int> entries{0};
    std::atomic<int> notAlone{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 2; ++i) {
        writers.emplace_back([&] {
            for (int round = 0; round < 300; ++round) {
                lock.AcquireExclusive();
                if (readersInside.load() != 0) {
                    notAlone.fetch_add(1);
                }
                entries.fetch_add(1);
                lock.Release();
            }
        });
    }
    Await([&] { return entries.load() == 600; }, "writers getting in amid readers");
    done.store(true);
    for (std::thread& t : writers) t.join();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(notAlone.load(), 0);
}

}  // namespace
