// The current and the older framework revision side by side: the behaviour they share runs against both
// (reads, writes and advises by completion kind, on-change filtering, the stop drain, batch slices), and
// the older revision's own points run against it alone (buffers that ignore the buffer count, a slow
// consumer that still receives every result, callbacks in the worker).
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/tests/batching_unit.h"
#include "platform/win32/messages.h"
#include "platform/win32/thread.h"

namespace qy::test {
namespace {

using namespace status;

class RevisionHooks : public ServerHooks {
public:
    explicit RevisionHooks(FrameworkRevision revision) { profile_.revision = revision; }
    const ServerProfile& Profile() const override { return profile_; }

private:
    ServerProfile profile_;
};

// An engine whose server carries the given revision; the hooks are in force before any worker starts.
class RevisionEngine : public EngineTest {
protected:
    explicit RevisionEngine(FrameworkRevision revision) : hooks_(revision), scope_(hooks_) {}

    bool Older() const { return hooks_.Profile().revision == FrameworkRevision::Older; }

    // Runs the next cycle of a rate-1000 advise and waits until it has queued itself again. With deliver,
    // every earlier result is delivered first (this thread's synchronous ones here), so the cycle finds
    // its buffers free in either revision.
    void RunCycle(ScriptedDevice* device, DWORD advise, bool deliver) {
        if (deliver) {
            CClient::Current()->DispatchCallbacks();
            TaskRef task = LookupTask(advise);
            ASSERT_TRUE(Log().WaitUntil([&] { return task->PendingCount() == 1; }));
        }
        const int queued = device->Queueings();
        AdvanceMs(1000);
        ASSERT_TRUE(Log().WaitUntil([&] { return device->Queueings() > queued; }));
    }

private:
    RevisionHooks hooks_;
    ScopedServerHooks scope_;
};

const char* RevisionName(FrameworkRevision revision) {
    return revision == FrameworkRevision::Older ? "older" : "current";
}

enum class Kind { Async, Sync, Message };

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Async: return "asynchronous";
        case Kind::Sync: return "synchronous";
        default: return "message";
    }
}

constexpr UINT kMessage = WM_USER + 11;

// ---- shared behaviour, by revision and completion kind ----

class BothRevisions : public RevisionEngine,
                      public ::testing::WithParamInterface<std::tuple<FrameworkRevision, Kind>> {
protected:
    BothRevisions() : RevisionEngine(std::get<0>(GetParam())) {}

    Kind kind() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        RevisionEngine::SetUp();
        MSG none{};
        PeekMessage(&none, nullptr, 0, 0, PM_NOREMOVE);  // this thread gets its message queue
        device_ = Device("PLC");
        item_ = Item("PLC");
        completion_ = kind() == Kind::Async ? AsyncCompletion()
                      : kind() == Kind::Sync ? SyncCompletion()
                                             : MessageCompletion(nullptr, kMessage);
    }

    // The statuses userData was told, in order, by whichever way the kind tells them.
    std::vector<DWORD> Told(DWORD userData) {
        if (kind() == Kind::Message) {
            MSG msg{};
            while (PeekMessage(&msg, nullptr, kMessage, kMessage, PM_REMOVE)) {
                posted_[static_cast<DWORD>(msg.wParam)].push_back(static_cast<DWORD>(msg.lParam));
            }
            return posted_[userData];
        }
        std::vector<DWORD> statuses;
        for (const Result& result : Log().ResultsFor(userData)) {
            statuses.push_back(result.status);
        }
        return statuses;
    }

    ScriptedDevice* device_ = nullptr;
    ScriptedItem* item_ = nullptr;
    DWORD completion_ = 0;
    std::map<DWORD, std::vector<DWORD>> posted_;  // messages taken from the queue, by user data
};

// One read or write and what its caller must see afterwards.
struct Operation {
    const char* what;
    bool write;
    Transfer transfer;
    std::array<BYTE, 4> buffer;    // the caller's buffer before (a write sends it)
    std::array<BYTE, 4> expected;  // ... and after
    DWORD status;
};

TEST_P(BothRevisions, EveryReadAndWriteIsToldItsResultAndCanBeCleared) {
    const Operation operations[] = {
        {"good read", false, Good({0x34, 0x12, 0x78, 0x56}), {}, {0x34, 0x12, 0x78, 0x56}, 0},
        {"failed read copies nothing", false, Failure(kDeviceOffline), {0xAA, 0xAA, 0xAA, 0xAA},
         {0xAA, 0xAA, 0xAA, 0xAA}, kDeviceOffline},
        {"write", true, Good(), {9, 8, 7, 6}, {9, 8, 7, 6}, 0},
    };
    DWORD userData = 0;
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.what);
        item_->Script({op.transfer});
        std::array<BYTE, 4> buffer = op.buffer;
        DWORD task = 0;
        const DWORD started = op.write ? StartWrite(item_->Handle(), buffer.data(), 4, completion_, ++userData, &task)
                                       : StartRead(item_->Handle(), buffer.data(), 4, completion_, ++userData, &task);
        ASSERT_EQ(started, 0u);
        ASSERT_TRUE(WaitDone(task));
        EXPECT_EQ(buffer, op.expected);
        if (op.write) {
            EXPECT_EQ(item_->LastWritten(), std::vector<BYTE>(op.buffer.begin(), op.buffer.end()));
        }
        // A message completion posts successes too: the task is released and Clear succeeds.
        EXPECT_EQ(Told(userData), std::vector<DWORD>{op.status});
        EXPECT_EQ(ClearTask(task), 0u);
    }
    EXPECT_EQ(ReleaseCompletionHandle(completion_), 0u);
    EXPECT_EQ(DestroyIOPointHandle(item_->Handle()), 0u);
}

TEST_P(BothRevisions, OnChangeWithholdsOnlyWhenValueAndStatusBothRepeat) {
    Transfer failing = Good({3, 0, 4, 0});
    failing.status = kIoFailed;
    // Delivered: the first, the changed value, the changed status alone; withheld: the two repeats.
    const std::vector<Transfer> cycles{Good({1, 0, 2, 0}), Good({1, 0, 2, 0}), Good({3, 0, 4, 0}), failing, failing};
    item_->Script(cycles);
    std::array<BYTE, 4> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item_->Handle(), 1000, TRUE, buffer.data(), 4, completion_, 42, &advise), 0u);
    ASSERT_TRUE(Log().WaitUntil([&] { return device_->Queueings() == 2; }));
    for (int cycle = 1; cycle < 5; ++cycle) {
        RunCycle(device_, advise, true);
    }
    ASSERT_EQ(StopTask(advise), 0u);
    ASSERT_TRUE(WaitDone(advise));
    EXPECT_EQ(item_->Transfers(), 5);

    std::vector<DWORD> expected{0, 0, kIoFailed};
    if (kind() != Kind::Message) {
        expected.push_back(kTaskTerminated);  // a message completion ends an advise without a message
    }
    EXPECT_EQ(Told(42), expected);
    EXPECT_EQ(buffer, (std::array<BYTE, 4>{3, 0, 4, 0}));
    EXPECT_EQ(ClearTask(advise), 0u);
    EXPECT_EQ(ReleaseCompletionHandle(completion_), 0u);
}

TEST_P(BothRevisions, StoppingTheManagerEndsEveryQueuedAndLaterTaskWithTerminated) {
    const HeldWorker held = HoldWorker("PLC", completion_, 1);
    std::array<BYTE, 4> buffer{};
    DWORD read = 0;
    DWORD write = 0;
    DWORD advise = 0;
    ASSERT_EQ(StartRead(item_->Handle(), buffer.data(), 4, completion_, 2, &read), 0u);
    ASSERT_EQ(StartWrite(item_->Handle(), buffer.data(), 4, completion_, 3, &write), 0u);
    ASSERT_EQ(StartAdvise(item_->Handle(), 60'000, FALSE, buffer.data(), 4, completion_, 4, &advise), 0u);

    CCommMgr* manager = device_->GetCommMgr();
    std::thread stop([manager] { manager->StopThread(); });
    ASSERT_TRUE(Log().WaitUntil([&] { return manager->StopRequested(); }));
    held.gate->Open();
    stop.join();
    // Nobody serves the resource any more: a task queued now ends at once.
    DWORD late = 0;
    ASSERT_EQ(StartRead(item_->Handle(), buffer.data(), 4, completion_, 5, &late), 0u);

    for (DWORD task : {held.task, read, write, advise, late}) {
        EXPECT_TRUE(WaitDone(task)) << task;
    }
    EXPECT_EQ(item_->Transfers(), 0) << "no queued task was executed";
    EXPECT_EQ(device_->ListedTasks(), 0u);
    EXPECT_EQ(Told(1), std::vector<DWORD>{0});
    // A stopped task's result is released without a message: message users see the end through Wait.
    const std::vector<DWORD> terminated =
        kind() == Kind::Message ? std::vector<DWORD>{} : std::vector<DWORD>{kTaskTerminated};
    for (DWORD userData : {2u, 3u, 4u, 5u}) {
        EXPECT_EQ(Told(userData), terminated) << userData;
    }
    for (DWORD task : {held.task, read, write, advise, late}) {
        EXPECT_EQ(ClearTask(task), 0u);
    }
    EXPECT_EQ(ReleaseCompletionHandle(completion_), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Revisions, BothRevisions,
    ::testing::Combine(::testing::Values(FrameworkRevision::Current, FrameworkRevision::Older),
                       ::testing::Values(Kind::Async, Kind::Sync, Kind::Message)),
    [](const auto& info) {
        return std::string(RevisionName(std::get<0>(info.param))) + "_" + KindName(std::get<1>(info.param));
    });

// ---- by revision alone ----

class ByRevision : public RevisionEngine, public ::testing::WithParamInterface<FrameworkRevision> {
protected:
    ByRevision() : RevisionEngine(GetParam()) {}
};

TEST_P(ByRevision, AsynchronousCallbacksRunInTheWorkerOnlyInTheOlderRevision) {
    Device("PLC");
    ScriptedItem* item = Item("PLC");
    const DWORD completion = AsyncCompletion();
    // Two resources: in the older revision each one's worker calls its own callbacks.
    Device("PLC2", "COM2");
    ScriptedItem* other = Item("PLC2");
    std::array<BYTE, 4> firstBuffer{};
    std::array<BYTE, 4> secondBuffer{};
    DWORD first = 0;
    DWORD second = 0;
    ASSERT_EQ(StartRead(item->Handle(), firstBuffer.data(), 4, completion, 1, &first), 0u);
    ASSERT_EQ(StartRead(other->Handle(), secondBuffer.data(), 4, completion, 2, &second), 0u);
    ASSERT_TRUE(WaitDone(first));
    ASSERT_TRUE(WaitDone(second));

    const DWORD firstThread = Log().ResultsFor(1).at(0).threadId;
    const DWORD secondThread = Log().ResultsFor(2).at(0).threadId;
    const DWORD worker1 = Manager("COM1")->WorkerThreadId();
    const DWORD worker2 = Manager("COM2")->WorkerThreadId();
    EXPECT_EQ(firstThread == worker1, Older());
    EXPECT_EQ(secondThread == worker2, Older());
    EXPECT_EQ(firstThread == secondThread, !Older()) << "current: the one callback thread calls both";
    EXPECT_NE(firstThread, ::GetCurrentThreadId());
}

TEST_P(ByRevision, BatchMembersEachGetTheirSlice) {
    BatchingDevice* device = AddBatchingDevice(Manager("COM1"), "PLC");
    std::vector<BYTE> ramp(11);
    std::iota(ramp.begin(), ramp.end(), BYTE{100});
    device->batchScript = {Good(ramp)};
    const DWORD completion = AsyncCompletion();
    HeldWorker held = HoldWorker("PLC", completion, 999);
    std::map<DWORD, std::array<BYTE, 4>> buffers;
    std::vector<DWORD> tasks;
    const std::vector<std::pair<DWORD, DWORD>> members{{10, 2}, {12, 3}, {20, 1}};
    DWORD userData = 0;
    for (const auto& [address, count] : members) {
        PlacedItem* item = Place("PLC", address, count);
        DWORD task = 0;
        ++userData;
        ASSERT_EQ(StartRead(item->Handle(), buffers[userData].data(), count, completion, userData, &task), 0u);
        tasks.push_back(task);
    }
    held.gate->Open();
    for (DWORD task : tasks) {
        ASSERT_TRUE(WaitDone(task));
    }
    EXPECT_EQ(device->BatchesBuilt(), 1);
    EXPECT_EQ(Log().ResultsFor(1).at(0).buffer, (std::vector<BYTE>{100, 101}));
    EXPECT_EQ(Log().ResultsFor(2).at(0).buffer, (std::vector<BYTE>{102, 103, 104}));
    EXPECT_EQ(Log().ResultsFor(3).at(0).buffer, (std::vector<BYTE>{110}));
    for (DWORD task : tasks) {
        EXPECT_EQ(ClearTask(task), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Revisions, ByRevision,
                         ::testing::Values(FrameworkRevision::Current, FrameworkRevision::Older),
                         [](const auto& info) { return std::string(RevisionName(info.param)); });

// ---- the older revision's own points ----

class OlderRevision : public RevisionEngine {
protected:
    OlderRevision() : RevisionEngine(FrameworkRevision::Older) {}

    void SetUp() override {
        RevisionEngine::SetUp();
        device_ = Device("PLC");
        item_ = Item("PLC");
    }

    // Cycle n (from 1) reads the value n.
    void ScriptNumberedCycles(int count) {
        std::vector<Transfer> cycles;
        for (int cycle = 0; cycle < count; ++cycle) {
            cycles.push_back(Good({static_cast<BYTE>(cycle + 1), 0}));
        }
        item_->Script(cycles);
    }

    // A rate-1000 advise with a synchronous completion (user data) run for count cycles while this thread
    // delivers nothing; its task id.
    DWORD RunUndeliveredCycles(BYTE* buffer, DWORD userData, int count) {
        DWORD advise = 0;
        EXPECT_EQ(StartAdvise(item_->Handle(), 1000, FALSE, buffer, 4, SyncCompletion(), userData, &advise), 0u);
        EXPECT_TRUE(Log().WaitUntil([&] { return device_->Queueings() == 2; }));
        for (int cycle = 1; cycle < count; ++cycle) {
            RunCycle(device_, advise, false);
        }
        return advise;
    }

    ScriptedDevice* device_ = nullptr;
    ScriptedItem* item_ = nullptr;
};

TEST_F(OlderRevision, TheBufferCountChangesNothingInTheTasks) {
    const DWORD completion = SyncCompletion();
    std::array<BYTE, 4> buffer{};
    for (DWORD count : {0u, 1u, 5u, 1000u}) {
        item_->SetBufferCount(count);
        DWORD read = 0;
        DWORD write = 0;
        DWORD advise = 0;
        ASSERT_EQ(StartRead(item_->Handle(), buffer.data(), 4, completion, 1, &read), 0u);
        ASSERT_EQ(StartWrite(item_->Handle(), buffer.data(), 4, completion, 2, &write), 0u);
        ASSERT_EQ(StartAdvise(item_->Handle(), 1000, FALSE, buffer.data(), 4, completion, 3, &advise), 0u);
        EXPECT_EQ(LookupTask(read)->SlotCount(), 1) << count;
        EXPECT_EQ(LookupTask(write)->SlotCount(), 1) << count;
        EXPECT_EQ(LookupTask(advise)->SlotCount(), 2) << count;
        StopTask(advise);
        for (DWORD task : {read, write, advise}) {
            ASSERT_TRUE(WaitDone(task));
            EXPECT_EQ(ClearTask(task), 0u);
        }
    }
}

TEST_F(OlderRevision, ASlowConsumerReceivesEveryResultWithoutOverflow) {
    constexpr int kCycles = 6;
    ScriptNumberedCycles(kCycles);
    item_->SetBufferCount(8);  // would make a ring of eight in the current revision; ignored here
    std::array<BYTE, 4> buffer{};
    const DWORD advise = RunUndeliveredCycles(buffer.data(), 5, kCycles);
    // Nothing delivered yet: this thread has not waited.
    EXPECT_TRUE(Log().ResultsFor(5).empty());
    EXPECT_EQ(item_->Transfers(), kCycles);
    CClient::Current()->DispatchCallbacks();

    const std::vector<Result> told = Log().ResultsFor(5);
    ASSERT_EQ(told.size(), static_cast<std::size_t>(kCycles));
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        EXPECT_EQ(told[cycle].status, 0u) << cycle;
        EXPECT_EQ(told[cycle].buffer[0], cycle + 1) << "each result keeps its own value";
    }
    StopTask(advise);
    ASSERT_TRUE(WaitDone(advise));
    EXPECT_EQ(Log().ResultsFor(5).back().status, kTaskTerminated);
    EXPECT_EQ(ClearTask(advise), 0u);
}

// A thread that never waits cannot make a fast advise's results pile up: the newest few wait for it, each
// older one is released undelivered as a newer one arrives.
TEST_F(OlderRevision, ResultsWaitingForAThreadAreBoundedToTheNewest) {
    constexpr int kCycles = 40;
    constexpr std::size_t kKept = CClient::kHeldResultsPerTask;
    static_assert(kKept < kCycles);
    ScriptNumberedCycles(kCycles);
    std::array<BYTE, 4> buffer{};
    const DWORD advise = RunUndeliveredCycles(buffer.data(), 6, kCycles);
    EXPECT_EQ(item_->Transfers(), kCycles);
    EXPECT_EQ(CClient::Current()->QueuedRequests(), kKept);
    // The queue's pass and one per waiting result (the cycle's own hold goes right after its queueing).
    const TaskRef task = LookupTask(advise);
    EXPECT_TRUE(Log().WaitUntil([&] { return task->PendingCount() == kKept + 1; }))
        << "the dropped results were released: " << task->PendingCount();
    CClient::Current()->DispatchCallbacks();

    const std::vector<Result> told = Log().ResultsFor(6);
    ASSERT_EQ(told.size(), kKept);
    for (std::size_t i = 0; i < kKept; ++i) {
        EXPECT_EQ(told[i].buffer[0], kCycles - kKept + i + 1) << "the newest, in order";
    }
    StopTask(advise);
    ASSERT_TRUE(WaitDone(advise));
    EXPECT_EQ(Log().ResultsFor(6).back().status, kTaskTerminated);
    EXPECT_EQ(ClearTask(advise), 0u);
}

}  // namespace
}  // namespace qy::test
