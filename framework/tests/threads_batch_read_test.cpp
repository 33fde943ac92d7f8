// Batch reads through a worker: due tasks of one device merged into one transfer and each member handed
// its slice and status, a member stopped while its batch executes, slices that do not lie within the
// batch, and a batch that cannot be built leaving every member exactly as it was.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "framework/base/status_codes.h"
#include "framework/tests/batching_unit.h"

namespace qy::test {
namespace {

using namespace status;

class BatchReads : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        device_ = AddBatchingDevice(Manager("COM1"), "PLC");
        completion_ = AsyncCompletion();
    }

    // A member on the device, started while the worker is held so that all of them are due together.
    struct Member {
        DWORD address;
        DWORD count;
        bool advise;
    };
    std::vector<DWORD> StartHeld(const std::vector<Member>& members) {
        HeldWorker held = HoldWorker("PLC", completion_, 999);
        std::vector<DWORD> tasks;
        DWORD userData = 0;
        for (const Member& m : members) {
            PlacedItem* item = Place("PLC", m.address, m.count);
            item->Script({Good(std::vector<BYTE>(m.count, 7))});
            DWORD task = 0;
            BYTE* buffer = buffers_[++userData].data();
            const DWORD status = m.advise ? StartAdvise(item->Handle(), 1000, FALSE, buffer, m.count, completion_,
                                                        userData, &task)
                                          : StartRead(item->Handle(), buffer, m.count, completion_, userData, &task);
            EXPECT_EQ(status, 0u);
            tasks.push_back(task);
        }
        held.gate->Open();
        return tasks;
    }

    // The one result of userData.
    Result Told(DWORD userData) {
        EXPECT_TRUE(Log().WaitUntil([&] { return !Log().ResultsFor(userData).empty(); }));
        const std::vector<Result> told = Log().ResultsFor(userData);
        return told.empty() ? Result{} : told.front();
    }

    void StopAll(const std::vector<DWORD>& tasks) {
        for (DWORD task : tasks) {
            StopTask(task);
            EXPECT_TRUE(WaitDone(task));
        }
    }

    int MemberTransfers() {
        const std::vector<std::string> transfers = Log().Transfers();
        return static_cast<int>(std::count_if(transfers.begin(), transfers.end(),
                                              [](const std::string& t) { return t.find("placed") != std::string::npos; }));
    }

    BatchingDevice* device_ = nullptr;
    DWORD completion_ = 0;
    std::map<DWORD, std::array<BYTE, 8>> buffers_;
};

TEST_F(BatchReads, DueAdvisesMergeIntoOneReadAndEachGetsItsSlice) {
    device_->batchScript = {Good(Ramp(11))};
    const std::vector<DWORD> advises = StartHeld({{10, 2, true}, {12, 3, true}, {20, 1, true}});
    EXPECT_EQ(Told(1).buffer, (std::vector<BYTE>{100, 101}));
    EXPECT_EQ(Told(2).buffer, (std::vector<BYTE>{102, 103, 104}));
    EXPECT_EQ(Told(3).buffer, (std::vector<BYTE>{110}));
    for (DWORD userData : {1u, 2u, 3u}) {
        EXPECT_EQ(Told(userData).status, 0u) << userData;
    }
    EXPECT_EQ(device_->BatchesBuilt(), 1);
    EXPECT_EQ(MemberTransfers(), 0) << "the members were read by the batch alone";
    // Each advise keeps its own schedule: its cycle queued it again.
    for (DWORD advise : advises) {
        EXPECT_TRUE(Log().WaitUntil([&] { return device_->HasTask(LookupTask(advise).get()); }));
    }
    StopAll(advises);
}

TEST_F(BatchReads, FailedTransferReachesEveryMember) {
    device_->batchScript = {Failure(kIoFailed)};
    const std::vector<DWORD> tasks = StartHeld({{0, 2, false}, {2, 2, true}});
    for (DWORD userData : {1u, 2u}) {
        EXPECT_EQ(Told(userData).status, kIoFailed) << userData;
    }
    StopAll(tasks);
}

struct StopCase {
    const char* name;
    bool advise;
};

class StoppedInsideBatch : public BatchReads, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedInsideBatch, GetsItsFinalResultAndIsNotQueuedAgain) {
    auto gate = std::make_shared<Gate>();
    Transfer held = Gated(gate);
    held.data = Ramp(6);
    device_->batchScript = {held};
    const std::vector<DWORD> tasks = StartHeld({{0, 2, true}, {2, 2, GetParam().advise}, {4, 2, true}});
    ASSERT_TRUE(gate->WaitArrivals(1));
    ASSERT_EQ(StopTask(tasks[1]), 0u);
    gate->Open();

    EXPECT_EQ(Told(2).status, kTaskTerminated);
    ASSERT_TRUE(WaitDone(tasks[1]));
    EXPECT_EQ(Log().ResultsFor(2).size(), 1u) << "one final result, no second cycle";
    EXPECT_FALSE(device_->HasTask(LookupTask(tasks[1]).get()));
    EXPECT_EQ(Told(1).buffer, (std::vector<BYTE>{100, 101}));
    EXPECT_EQ(Told(3).buffer, (std::vector<BYTE>{104, 105}));
    for (DWORD advise : {tasks[0], tasks[2]}) {
        EXPECT_TRUE(Log().WaitUntil([&] { return device_->HasTask(LookupTask(advise).get()); }));
    }
    EXPECT_EQ(MemberTransfers(), 0);
    StopAll(tasks);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoppedInsideBatch,
                         ::testing::Values(StopCase{"Advise", true}, StopCase{"Read", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The unit's batch item covers elements 12..16 only; members lie before, inside, across and past it.
TEST_F(BatchReads, SliceOutsideTheBatchIsNeverCopied) {
    device_->forcedRange = BatchRange{12, 5};
    device_->batchScript = {Good(Ramp(5))};
    const std::vector<DWORD> reads =
        StartHeld({{10, 2, false}, {12, 3, false}, {15, 2, false}, {16, 2, false}, {11, 2, false}});
    struct Expected {
        DWORD status;
        std::vector<BYTE> buffer;
    };
    const std::vector<Expected> expected{
        {kInternalError, {0, 0}},   // wholly before the start
        {0, {100, 101, 102}},       // from the start
        {0, {103, 104}},            // up to the last byte
        {kInternalError, {0, 0}},   // one element past the end
        {kInternalError, {0, 0}},   // straddles the start
    };
    for (DWORD userData = 1; userData <= expected.size(); ++userData) {
        const Result told = Told(userData);
        EXPECT_EQ(told.status, expected[userData - 1].status) << userData;
        EXPECT_EQ(told.buffer, expected[userData - 1].buffer) << userData;
    }
    StopAll(reads);
}

// What a member's state is, as far as the queue, its waiters and its next execution can tell.
struct MemberState {
    DWORD pending;
    bool finished;
    int writeIndex;
    int readIndex;
    std::int64_t queued;
    bool listed;
    friend bool operator==(const MemberState&, const MemberState&) = default;
};

class UnbuiltBatch : public BatchReads, public ::testing::WithParamInterface<StopCase> {};

TEST_P(UnbuiltBatch, LeavesEveryMemberExactlyAsItWas) {
    auto state = [&](CTask* task) {
        return MemberState{task->PendingCount(), task->IsFinished(), task->GetWriteIndex(), task->GetReadIndex(),
                           task->Queued().Count(), device_->HasTask(task)};
    };
    std::map<CTask*, MemberState> before;
    std::map<CTask*, MemberState> after;
    device_->failBuild = true;
    device_->beforeBuild = [&] { AdvanceMs(5); };  // a member queued anew would carry a later stamp
    device_->afterPutBack = [&](const std::vector<CTask*>& members) {
        for (CTask* member : members) {
            after.emplace(member, state(member));
        }
    };
    HeldWorker held = HoldWorker("PLC", completion_, 999);
    std::vector<DWORD> tasks;
    for (DWORD userData = 1; userData <= 3; ++userData) {
        PlacedItem* item = Place("PLC", userData * 2, 2);
        item->Script({Good({static_cast<BYTE>(userData), static_cast<BYTE>(userData + 10)})});
        if (GetParam().advise) {
            item->SetBufferCount(3);
        }
        DWORD task = 0;
        BYTE* buffer = buffers_[userData].data();
        ASSERT_EQ(GetParam().advise
                      ? StartAdvise(item->Handle(), 1000, FALSE, buffer, 2, completion_, userData, &task)
                      : StartRead(item->Handle(), buffer, 2, completion_, userData, &task),
                  0u);
        tasks.push_back(task);
        before.emplace(LookupTask(task).get(), state(LookupTask(task).get()));
    }
    held.gate->Open();

    // Every member, put back, later performs its own transfer and is told its own data.
    for (DWORD userData = 1; userData <= 3; ++userData) {
        const Result told = Told(userData);
        EXPECT_EQ(told.status, 0u) << userData;
        EXPECT_EQ(told.buffer, (std::vector<BYTE>{static_cast<BYTE>(userData), static_cast<BYTE>(userData + 10)}))
            << userData;
    }
    ASSERT_FALSE(after.empty()) << "members were taken for a batch";
    for (const auto& [task, putBack] : after) {
        EXPECT_EQ(putBack, before.at(task)) << task->TaskId();
    }
    EXPECT_EQ(device_->BatchesBuilt(), 0);
    EXPECT_EQ(MemberTransfers(), 3);
    StopAll(tasks);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnbuiltBatch, ::testing::Values(StopCase{"Advise", true}, StopCase{"Read", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy::test
