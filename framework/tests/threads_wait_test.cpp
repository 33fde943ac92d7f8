// Wait, WaitForGroup and Clear as the exports use them, a ReadA that races ReleaseCompletion or
// DestroyIOPoint, and many threads waiting on tasks that workers and the callback thread finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>
#include <thread>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {
namespace {

using namespace status;

// Reads and advises are started on scripted devices, held back with gates where a test needs an
// unfinished task, and then waited for singly, in groups or from several threads. The fixture
// supplies one device, one item and an asynchronous completion; tests that need a second worker
// add a device on COM2. Time-outs follow a counter that the tests move themselves, so a wait with
// a finite time-out runs on its own thread while the test thread advances the counter.
// WaitForTasks rewrites the array and count it is given, so they are filled again before each new
// call.
class Waiting : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        device_ = Device("PLC");
        item_ = Item("PLC");
        completion_ = AsyncCompletion();
    }

    // A waiting thread starts its time-out when it first reads the counter, which this thread cannot see:
    // advance in steps until the wait has ended.
    bool AdvanceUntilReady(std::future<DWORD>& waited) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        // Each round gives the waiter 1 ms of real time and then moves the counter by 100 ms. A
        // time-out of 250 ms thus needs three steps after the waiter's first reading, and steps
        // made before that reading do no harm. The real-time deadline ends the loop if the wait
        // never finishes.
        while (waited.wait_for(1ms) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            AdvanceMs(100);
        }
        return true;
    }

    // Starts a 4-byte read on the fixture's item and returns its handle without waiting. The
    // buffer must outlive the task, which is why the tests pass a_ and b_, members that outlast
    // the test body. A failed start is reported but does not stop the test.
    DWORD Read(std::array<BYTE, 4>& buffer, DWORD userData = 0) {
        DWORD task = 0;
        EXPECT_EQ(StartRead(item_->Handle(), buffer.data(), 4, completion_, userData, &task), 0u);
        return task;
    }

    ScriptedDevice* device_ = nullptr;
    ScriptedItem* item_ = nullptr;
    DWORD completion_ = 0;
    std::array<BYTE, 4> a_{};
    std::array<BYTE, 4> b_{};
};

TEST_F(Waiting, TimeOutRunsOnThePerformanceCounter) {
    auto gate = std::make_shared<Gate>();
    item_->Script({Gated(gate), Good()});
    const DWORD blocked = Read(a_);
    // Once the worker has arrived at the gate the task is certainly unfinished, so the refused
    // clear and the zero time-out below do not depend on timing.
    ASSERT_TRUE(gate->WaitArrivals(1));
    EXPECT_EQ(ClearTask(blocked), kTaskStillPending);
    EXPECT_EQ(WaitTask(blocked, 0), kTimeout);

    auto waited = std::async(std::launch::async, [&] { return WaitTask(blocked, 250); });
    EXPECT_EQ(waited.wait_for(20ms), std::future_status::timeout) << "the counter has not moved";
    ASSERT_TRUE(AdvanceUntilReady(waited));
    EXPECT_EQ(waited.get(), kTimeout);
    gate->Open();
    EXPECT_EQ(WaitTask(blocked, INFINITE), 0u);
    EXPECT_EQ(ClearTask(blocked), 0u);
    // Clearing the same handle a second time also reports success.
    EXPECT_EQ(ClearTask(blocked), 0u);
}

TEST_F(Waiting, GroupDropsDuplicatesAndReportsFinishedTasksLastFirst) {
    const DWORD first = Read(a_);
    const DWORD second = Read(b_);
    // Both tasks are finished before the group call, so the order it returns comes from the call
    // itself and not from which read ended first.
    ASSERT_TRUE(WaitDone(first));
    ASSERT_TRUE(WaitDone(second));
    // The three entries {first, first, second} shrink to two, and the array comes back as {second,
    // first}.
    std::array<DWORD, 3> group{first, first, second};
    DWORD count = 3;
    EXPECT_EQ(WaitForTasks(group.data(), &count, INFINITE, TRUE), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(group[0], second);
    EXPECT_EQ(group[1], first);
}

TEST_F(Waiting, GroupWithoutWaitAllReturnsTheFirstFinished) {
    Device("Slow", "COM2");  // its own worker, so the quick read does not queue behind it
    ScriptedItem* slow = Item("Slow");
    auto gate = std::make_shared<Gate>();
    slow->Script({Gated(gate), Good()});
    DWORD blocked = 0;
    ASSERT_EQ(StartRead(slow->Handle(), a_.data(), 4, completion_, 0, &blocked), 0u);
    ASSERT_TRUE(gate->WaitArrivals(1));
    const DWORD quick = Read(b_);
    std::array<DWORD, 2> group{blocked, quick};
    DWORD count = 2;
    EXPECT_EQ(WaitForTasks(group.data(), &count, INFINITE, FALSE), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(group[0], quick);

    group = {blocked, quick};
    count = 2;
    // 0x100 has a low byte of 0 and so acts like FALSE. Taken as a whole it would mean wait for
    // all, and with INFINITE the call would hang on the gated read.
    EXPECT_EQ(WaitForTasks(group.data(), &count, INFINITE, 0x100), 0u) << "only the low byte of the flag counts";
    EXPECT_EQ(count, 1u);

    group = {blocked, quick};
    count = 2;
    // The waiting thread uses group and count by reference, so this thread leaves them alone until
    // get() has returned.
    auto waited = std::async(std::launch::async, [&] { return WaitForTasks(group.data(), &count, 500, TRUE); });
    ASSERT_TRUE(AdvanceUntilReady(waited));
    EXPECT_EQ(waited.get(), kTimeout);
    EXPECT_EQ(count, 1u) << "the finished ones so far";
    EXPECT_EQ(group[0], quick);
    gate->Open();
    EXPECT_TRUE(WaitDone(blocked));
}

// Each task of a group is found once, whatever finishes it: a worker and the callback thread, this very
// thread delivering its synchronous results, a stop from another thread; and with a second thread waiting
// for the same tasks at the same time. A task whose finish went unnoticed would leave a wait hanging.
TEST_F(Waiting, GroupFindsEveryTaskOnceWhateverFinishesIt) {
    // With this worker held, the two reads and the advise on PLC stay queued until the gate opens,
    // so they cannot finish before the waits are set up.
    const HeldWorker held = HoldWorker("PLC", completion_);
    const DWORD first = Read(a_);
    const DWORD second = Read(b_);
    Device("Other", "COM2");
    ScriptedItem* other = Item("Other");
    std::array<BYTE, 4> synchBuffer{};
    DWORD synch = 0;
    ASSERT_EQ(StartRead(other->Handle(), synchBuffer.data(), 4, SyncCompletion(), 0, &synch), 0u);
    std::array<BYTE, 4> adviseBuffer{};
    DWORD advise = 0;
    // The period of 600,000 ms keeps a second cycle from coming due during the test. The advise
    // does not end by itself, so both infinite waits depend on the stopper thread.
    ASSERT_EQ(StartAdvise(item_->Handle(), 600'000, FALSE, adviseBuffer.data(), 4, completion_, 5, &advise), 0u);
    const std::vector<DWORD> all{held.task, first, second, synch, advise};

    auto waitAll = [&all] {
        // Each waiter works on its own copy, because WaitForTasks rewrites the array; all stays
        // intact for the other thread and for the final comparison.
        std::vector<DWORD> group = all;
        DWORD count = static_cast<DWORD>(group.size());
        EXPECT_EQ(WaitForTasks(group.data(), &count, INFINITE, TRUE), 0u);
        group.resize(count);
        return group;
    };
    auto alsoWaiting = std::async(std::launch::async, waitAll);
    auto stopper = std::async(std::launch::async, [&] {
        // Stopping only after the first logged result makes sure the advise has been through a
        // cycle.
        EXPECT_TRUE(Log().WaitUntil([&] { return !Log().ResultsFor(5).empty(); }));
        return StopTask(advise);
    });
    held.gate->Open();
    std::vector<DWORD> found = waitAll();
    EXPECT_EQ(stopper.get(), 0u);
    std::vector<DWORD> foundThere = alsoWaiting.get();

    // The order of finishing is not fixed, so the lists are sorted. Equality with the five
    // expected handles then rules out both a missing task and one reported twice.
    std::sort(found.begin(), found.end());
    std::sort(foundThere.begin(), foundThere.end());
    std::vector<DWORD> expected = all;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(foundThere, expected);
}

TEST_F(Waiting, GroupWithAHandleThatNamesNoTask) {
    const DWORD task = Read(a_);
    // Dropping the second task entry turns four handles into {task, item, 0xFFFF}, so count
    // becomes 3 and 0xFFFF moves from index 3 to index 2. The handles that name no task stay in
    // the array, although the call is refused.
    std::array<DWORD, 4> group{task, item_->Handle(), task, 0xFFFF};
    DWORD count = 4;
    EXPECT_EQ(WaitForTasks(group.data(), &count, INFINITE, TRUE), kInvalidTask);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(group[2], 0xFFFFu);
    EXPECT_EQ(WaitForTasks(nullptr, &count, 0, TRUE), kInvalidTask);
    EXPECT_TRUE(WaitDone(task));
}

// ReadA has looked the point and the completion up when another thread destroys one of them.
struct RaceCase {
    const char* name;
    bool destroyPoint;
    DWORD readStatus;
};

class ReadRace : public Waiting, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(ReadRace, EitherTheDestroyOrTheReadIsRefused) {
    const RaceCase& c = GetParam();
    const WZRef<ScriptedItem> keep(item_);  // the test reads the point after its handle is gone
    auto looked = std::make_shared<Gate>();
    auto proceed = std::make_shared<Gate>();
    // Opened in advance, this gate only signals that the read has arrived; proceed stays closed
    // and holds the read there until the destroy has returned.
    looked->Open();
    device_->beforeCreateRead = [&] {
        looked->Pass();
        proceed->Pass();
    };
    auto read = std::async(std::launch::async, [&] {
        DWORD task = 0;
        return GuardStatus([&] { return StartRead(item_->Handle(), a_.data(), 4, completion_, 0, &task); });
    });
    ASSERT_TRUE(looked->WaitArrivals(1));
    const DWORD destroyed = c.destroyPoint ? DestroyIOPointHandle(item_->Handle()) : ReleaseCompletionHandle(completion_);
    EXPECT_EQ(destroyed, 0u);
    proceed->Open();
    EXPECT_EQ(read.get(), c.readStatus);
    // A refused read must leave nothing behind: no transfer was made and no task is listed on the
    // device.
    EXPECT_EQ(item_->Transfers(), 0);
    EXPECT_EQ(device_->ListedTasks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Destroys, ReadRace,
                         ::testing::Values(RaceCase{"release_completion", false, kInvalidCompletion},
                                           RaceCase{"destroy_point", true, kInvalidItem}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Waiting, ManyThreadsWaitWhileWorkersAndTheCallbackThreadFinishTheirTasks) {
    Device("Other", "COM2");
    ScriptedItem* other = Item("Other");
    const DWORD sync = SyncCompletion();
    constexpr int kThreads = 4;
    constexpr int kReads = 40;
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. An ASSERT in here ends just
        // this thread's lambda, and the total in done then falls short of 160.
        threads.emplace_back([&, t] {
            std::array<BYTE, 4> buffer{};
            for (int i = 0; i < kReads; ++i) {
                DWORD task = 0;
                // Even rounds use the item on PLC and odd rounds the one on COM2, while threads 0
                // and 2 complete asynchronously and 1 and 3 synchronously, so both workers meet
                // both kinds of completion.
                CIOPoint* point = (i % 2 == 0) ? static_cast<CIOPoint*>(item_) : other;
                const DWORD completion = (t % 2 == 0) ? completion_ : sync;
                ASSERT_EQ(StartRead(point->Handle(), buffer.data(), 4, completion, static_cast<DWORD>(t), &task), 0u);
                ASSERT_EQ(WaitTask(task, INFINITE), 0u);
                ASSERT_EQ(ClearTask(task), 0u);
                ++done;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(done.load(), kThreads * kReads);
    // The log is read without polling, so this also requires each of the 160 results to be logged
    // by the time its thread has finished.
    EXPECT_EQ(Log().Results().size(), static_cast<std::size_t>(kThreads * kReads));
    EXPECT_EQ(item_->PendingCount() + other->PendingCount(), 0u);
    EXPECT_EQ(ReleaseCompletionHandle(sync), 0u);
}

}  // namespace
}  // namespace qy::test
