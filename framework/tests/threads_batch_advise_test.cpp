// Persistent batch advises through a worker of the later revision: members served slice by slice cycle
// after cycle (or as the unit slices), a stopped member leaving with its final result while the others go
// on and are made groupable again, a member without a free slot sitting one cycle out with 32807 while the
// batch goes on, batches merged into a larger one, the last stop deleting the batch without a word to any
// caller, the drain at stop finishing every member of batches queued or executing and of advises parked,
// and the worker's step order.
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <map>

#include "framework/objects/object_manager.h"
#include "framework/tasks/parked_advises.h"
#include "framework/base/status_codes.h"
#include "framework/tests/batching_unit.h"

namespace qy::test {
namespace {

using namespace status;

class BatchAdvises : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        device_ = AddAdviseBatchingDevice(Manager("COM1"), "PLC");
        completion_ = AsyncCompletion();
    }

    struct Member {
        DWORD address;
        DWORD count;
        DWORD completion = 0;  // 0: the asynchronous one
    };
    // Advises (rate 1000, user data 1, 2, ...) started while the worker is held, so all are due together
    // and the first one the worker takes groups the others.
    std::vector<DWORD> StartHeld(const std::vector<Member>& members, DWORD firstUserData = 1) {
        HeldWorker held = HoldWorker("PLC", completion_, 999);
        std::vector<DWORD> tasks;
        DWORD userData = firstUserData - 1;
        for (const Member& m : members) {
            PlacedItem* item = Place("PLC", m.address, m.count);
            DWORD task = 0;
            BYTE* buffer = buffers_[++userData].data();
            EXPECT_EQ(StartAdvise(item->Handle(), 1000, FALSE, buffer, m.count,
                                  m.completion != 0 ? m.completion : completion_, userData, &task),
                      0u);
            tasks.push_back(task);
        }
        held.gate->Open();
        return tasks;
    }

    std::vector<Result> Told(DWORD userData, std::size_t count) {
        EXPECT_TRUE(Log().WaitUntil([&] { return Log().ResultsFor(userData).size() >= count; })) << userData;
        return Log().ResultsFor(userData);
    }

    // Waits until the last batch built is queued again, then lets its next cycle fall due.
    void NextBatchCycle() {
        ASSERT_TRUE(Log().WaitUntil([&] {
            return WaitsForItsTime(*device_, LookupTask(device_->LastBatch()).get());
        }));
        AdvanceMs(1000);
    }

    bool InBatch(DWORD task) {
        auto* advise = dynamic_cast<CAdviseTask*>(LookupTask(task).get());
        return advise != nullptr && advise->InBatch();
    }

    int Transfers(const std::string& of) {
        const std::vector<std::string> transfers = Log().Transfers();
        return static_cast<int>(std::count_if(transfers.begin(), transfers.end(),
                                              [&](const std::string& t) { return t.find(of) != std::string::npos; }));
    }

    // Stops every advise between two cycles and waits for their final results.
    void StopAll(const std::vector<DWORD>& tasks) {
        ASSERT_TRUE(Log().WaitUntil([&] {
            const TaskRef batch = LookupTask(device_->LastBatch());
            return !batch || device_->HasTask(batch.get());
        }));
        for (DWORD task : tasks) {
            StopTask(task);
        }
        AdvanceMs(1000);
        for (DWORD task : tasks) {
            EXPECT_TRUE(WaitDone(task)) << task;
        }
    }

    // No caller ever hears of a batch dissolving.
    void ExpectNo32843() {
        for (const Result& r : Log().Results()) {
            EXPECT_NE(r.status, kBatchPointDestroyed) << r.userData;
        }
    }

    // Every advise (user data 1, 2, ... in order) had exactly one final result, its last, and holds no pass.
    void ExpectEachEndedOnce(const std::vector<DWORD>& tasks) {
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            const DWORD userData = static_cast<DWORD>(i + 1);
            const std::vector<Result> told = Log().ResultsFor(userData);
            ASSERT_FALSE(told.empty()) << userData;
            EXPECT_EQ(told.back().status, kTaskTerminated) << userData;
            EXPECT_EQ(std::count_if(told.begin(), told.end(),
                                    [](const Result& r) { return r.status == kTaskTerminated; }),
                      1)
                << userData;
            const TaskRef task = LookupTask(tasks[i]);
            ASSERT_TRUE(task) << userData;
            EXPECT_EQ(task->PendingCount(), 0u) << userData;
        }
    }

    RevisionHooks hooks_{FrameworkRevision::Later};
    ScopedServerHooks installed_{hooks_};
    AdviseBatchingDevice* device_ = nullptr;
    DWORD completion_ = 0;
    std::map<DWORD, std::array<BYTE, 8>> buffers_;
};

TEST_F(BatchAdvises, EachMemberGetsItsSliceCycleAfterCycleFromOneBatch) {
    device_->batchScript = {Good(Ramp(11, 100)), Good(Ramp(11, 200))};
    const std::vector<DWORD> advises = StartHeld({{10, 2}, {12, 3}, {20, 1}});
    const std::map<DWORD, std::vector<std::vector<BYTE>>> expected{
        {1, {{100, 101}, {200, 201}}},
        {2, {{102, 103, 104}, {202, 203, 204}}},
        {3, {{110}, {210}}},
    };
    for (const auto& [userData, slices] : expected) {
        EXPECT_EQ(Told(userData, 1).front().buffer, slices[0]) << userData;
    }
    for (DWORD advise : advises) {
        EXPECT_TRUE(InBatch(advise)) << advise;
    }
    NextBatchCycle();
    for (const auto& [userData, slices] : expected) {
        const std::vector<Result> told = Told(userData, 2);
        ASSERT_EQ(told.size(), 2u) << userData;
        EXPECT_EQ(told[1].buffer, slices[1]) << userData;
        EXPECT_EQ(told[1].status, 0u) << userData;
    }
    EXPECT_EQ(device_->BatchesBuilt(), 1) << "the batch carried its members into the second cycle";
    // Between cycles a member holds the pass it was grouped with and the batch's queued one, so a stop
    // can never let its count reach 0 before its final result is delivered.
    ASSERT_TRUE(Log().WaitUntil([&] { return device_->HasTask(LookupTask(device_->LastBatch()).get()); }));
    for (DWORD advise : advises) {
        EXPECT_TRUE(Log().WaitUntil([&] { return LookupTask(advise)->PendingCount() == 2; })) << advise;
    }
    EXPECT_EQ(Transfers("batch"), 2);
    EXPECT_EQ(Transfers("placed"), 0) << "no member was read on its own";
    StopAll(advises);
    ExpectNo32843();
}

TEST_F(BatchAdvises, AStoppedMemberEndsAtOnceAndTheOthersGoOnOnTheirSchedule) {
    device_->batchScript = {Good(Ramp(6, 100))};
    const std::vector<DWORD> advises = StartHeld({{0, 2}, {2, 2}, {4, 2}});
    Told(3, 1);
    const DWORD firstBatch = device_->LastBatch();
    ASSERT_EQ(StopTask(advises[1]), 0u);

    // No time passes: the final result does not wait for the batch's next cycle, a second away.
    EXPECT_TRUE(WaitDone(advises[1]));
    const std::vector<Result> stopped = Told(2, 2);
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[1].status, kTaskTerminated);
    EXPECT_TRUE(Log().WaitUntil([&] { return !LookupTask(firstBatch); })) << "the batch dissolved";
    EXPECT_FALSE(InBatch(advises[1]));
    EXPECT_EQ(device_->MadeGroupableAgain(), (std::vector<DWORD>{advises[0], advises[2]}))
        << "the unit made the others, and only they, groupable again";
    EXPECT_EQ(Transfers("batch"), 1) << "the stop cost no transfer";

    // The others went back to their own schedule and are grouped again when it falls due.
    for (DWORD advise : {advises[0], advises[2]}) {
        EXPECT_TRUE(Log().WaitUntil([&] { return WaitsForItsTime(*device_, LookupTask(advise).get()); }))
            << advise;
    }
    for (DWORD userData : {1u, 3u}) {
        EXPECT_EQ(Log().ResultsFor(userData).size(), 1u) << "nothing before their time: " << userData;
    }
    AdvanceMs(1000);
    for (DWORD userData : {1u, 3u}) {
        EXPECT_EQ(Told(userData, 2)[1].status, 0u) << userData;
    }
    NextBatchCycle();
    for (DWORD userData : {1u, 3u}) {
        EXPECT_EQ(Told(userData, 3)[2].status, 0u) << userData;
    }
    EXPECT_EQ(device_->BatchesBuilt(), 2);
    EXPECT_EQ(Log().ResultsFor(2).size(), 2u) << "nothing after the final result";
    StopAll({advises[0], advises[2]});
    ExpectNo32843();
}

TEST_F(BatchAdvises, TheLastStopsDeleteTheBatchWithoutAWordToAnyCaller) {
    const std::vector<DWORD> advises = StartHeld({{0, 2}, {2, 2}});
    Told(2, 1);
    const DWORD batch = device_->LastBatch();
    for (DWORD advise : advises) {
        ASSERT_EQ(StopTask(advise), 0u);
    }
    for (DWORD advise : advises) {
        EXPECT_TRUE(WaitDone(advise));
    }
    for (DWORD userData : {1u, 2u}) {
        const std::vector<Result> told = Log().ResultsFor(userData);
        ASSERT_EQ(told.size(), 2u) << userData;
        EXPECT_EQ(told[1].status, kTaskTerminated) << userData;
    }
    EXPECT_TRUE(Log().WaitUntil([&] { return !LookupTask(batch); }));
    EXPECT_EQ(device_->ListedTasks(), 0u);
    EXPECT_EQ(Transfers("batch"), 1);
    ExpectNo32843();
}

// Member 2's results wait for this thread to dispatch them, so its two slots fill and its third cycle
// finds none free.
class FullRing : public BatchAdvises {
protected:
    std::vector<DWORD> StartWithStalledMember() {
        const std::vector<DWORD> advises = StartHeld({{0, 2}, {2, 2, SyncCompletion()}, {4, 2}});
        Told(3, 1);
        NextBatchCycle();
        Told(3, 2);
        return advises;
    }
};

TEST_F(FullRing, AMemberWithoutASlotSitsOneCycleOutWith32807AndTheBatchGoesOn) {
    const std::vector<DWORD> advises = StartWithStalledMember();
    const DWORD batch = device_->LastBatch();
    NextBatchCycle();
    for (DWORD userData : {1u, 3u}) {
        const std::vector<Result> told = Told(userData, 3);
        ASSERT_EQ(told.size(), 3u) << userData;
        EXPECT_EQ(told[2].status, 0u) << "served by the same batch: " << userData;
    }
    ASSERT_TRUE(Log().WaitUntil([&] { return device_->HasTask(LookupTask(batch).get()); }))
        << "the batch is queued again";
    for (DWORD advise : advises) {
        EXPECT_TRUE(InBatch(advise)) << advise;
    }
    const TaskRef stalled = LookupTask(advises[1]);
    EXPECT_FALSE(device_->HasTask(stalled.get())) << "the batch still carries it";
    EXPECT_EQ(device_->GetCommMgr()->Parked()->Count(), 0u) << "a member is never parked";
    CClient::Current()->DispatchCallbacks();
    std::vector<Result> told = Log().ResultsFor(2);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2].status, kTaskBufferOverflow);

    // Its consumer caught up: the next cycle serves it again, from the same batch.
    NextBatchCycle();
    Told(3, 4);  // members are served in order: member 2's result is in by then
    CClient::Current()->DispatchCallbacks();
    told = Log().ResultsFor(2);
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[3].status, 0u);
    EXPECT_EQ(told[3].buffer, (std::vector<BYTE>{0, 0})) << "its slice of the batch";
    EXPECT_EQ(device_->BatchesBuilt(), 1);
    EXPECT_EQ(Transfers("batch"), 4);
    EXPECT_EQ(Transfers("placed"), 0);
    EXPECT_TRUE(device_->MadeGroupableAgain().empty()) << "the batch never dissolved";
    StopAll(advises);
    ExpectEachEndedOnce(advises);
    ExpectNo32843();
}

TEST_F(FullRing, TheDrainAtStopFinishesEveryMemberOfABatchDissolvingUnderIt) {
    const std::vector<DWORD> advises = StartWithStalledMember();
    ASSERT_TRUE(Log().WaitUntil([&] { return device_->HasTask(LookupTask(device_->LastBatch()).get()); }));
    DestroyAllCommMgrs();
    managers_.clear();
    for (DWORD advise : advises) {
        EXPECT_TRUE(WaitDone(advise)) << advise;
    }
    for (DWORD userData : {1u, 2u, 3u}) {
        const std::vector<Result> told = Log().ResultsFor(userData);
        ASSERT_FALSE(told.empty()) << userData;
        EXPECT_EQ(told.back().status, kTaskTerminated) << userData;
    }
    EXPECT_EQ(device_->ListedTasks(), 0u);
    ExpectEachEndedOnce(advises);
    ExpectNo32843();
}

TEST_F(BatchAdvises, BatchesDueTogetherMergeIntoOneWithTheirMembersAndPasses) {
    device_->mergeBatches = true;
    device_->batchScript = {Good(Ramp(12, 100))};
    std::vector<DWORD> advises = StartHeld({{0, 2}, {2, 2}, {4, 2}});
    Told(3, 1);
    const DWORD first = device_->LastBatch();
    ASSERT_TRUE(Log().WaitUntil([&] { return WaitsForItsTime(*device_, LookupTask(first).get()); }));
    // Made while the first batch waits for its next cycle: a second batch, due at the same instants.
    const std::vector<DWORD> later = StartHeld({{6, 2}, {8, 2}, {10, 2}}, 4);
    advises.insert(advises.end(), later.begin(), later.end());
    EXPECT_EQ(Told(4, 1)[0].buffer, (std::vector<BYTE>{100, 101})) << "the second batch starts at 6";
    const DWORD second = device_->LastBatch();
    ASSERT_NE(second, first);
    ASSERT_TRUE(Log().WaitUntil([&] { return WaitsForItsTime(*device_, LookupTask(second).get()); }));
    AdvanceMs(1000);

    for (DWORD userData = 1; userData <= 6; ++userData) {
        const std::vector<Result> told = Told(userData, 2);
        ASSERT_EQ(told.size(), 2u) << userData;
        const auto at = static_cast<BYTE>(100 + 2 * (userData - 1));
        EXPECT_EQ(told[1].buffer, (std::vector<BYTE>{at, static_cast<BYTE>(at + 1)})) << userData;
    }
    EXPECT_EQ(device_->BatchesBuilt(), 3);
    EXPECT_EQ(Transfers("batch"), 3) << "one transfer for both batches' cycle";
    EXPECT_FALSE(LookupTask(first)) << "merged batches are gone";
    EXPECT_FALSE(LookupTask(second));
    ASSERT_TRUE(Log().WaitUntil([&] { return device_->HasTask(LookupTask(device_->LastBatch()).get()); }));
    for (DWORD advise : advises) {
        EXPECT_TRUE(InBatch(advise)) << advise;
        EXPECT_TRUE(Log().WaitUntil([&] { return LookupTask(advise)->PendingCount() == 2; }))
            << "the kept pass and the merged batch's queued one: " << advise;
    }
    NextBatchCycle();
    Told(6, 3);
    EXPECT_EQ(Transfers("batch"), 4);
    EXPECT_EQ(device_->BatchesBuilt(), 3);
    StopAll(advises);
    ExpectEachEndedOnce(advises);
    ExpectNo32843();
}

TEST_F(BatchAdvises, TheUnitSlicesTheBatchDataForItsMembers) {
    // Bits of the batch's first byte, one per member address, as a unit with bit members would hand out.
    device_->unitSlice = [](const std::vector<BYTE>& data, DWORD batchStart, PlacedItem& member) {
        return std::vector<BYTE>{static_cast<BYTE>(data.at(0) >> (member.GetAddress() - batchStart) & 1)};
    };
    device_->batchScript = {Good({0b101, 9, 9})};
    const std::vector<DWORD> advises = StartHeld({{0, 1}, {1, 1}, {2, 1}});
    const std::map<DWORD, BYTE> expected{{1, 1}, {2, 0}, {3, 1}};  // plain slices would be 5, 9, 9
    for (const auto& [userData, bit] : expected) {
        EXPECT_EQ(Told(userData, 1)[0].buffer, std::vector<BYTE>{bit}) << userData;
    }
    StopAll(advises);
    ExpectEachEndedOnce(advises);
}

// The server stops while a batch (one member with a full ring, sitting out) is queued or executing, and
// an advise of another device on the same worker is parked: every advise gets one final result.
class StopWithBatches : public FullRing, public ::testing::WithParamInterface<bool> {};

TEST_P(StopWithBatches, EveryAdviseEndsOnce) {
    const bool executing = GetParam();
    auto gate = std::make_shared<Gate>();
    // Two cycles before the advises are made, two for the parked one to fill its ring; a fifth waits.
    device_->batchScript = {Good(), Good(), Good(), Good(), Gated(gate)};
    ScriptedDevice* other = Device("PLC2");
    ScriptedItem* otherItem = Item("PLC2");
    std::vector<DWORD> advises = StartWithStalledMember();
    // The parked one: its consumer never dispatches, so its third cycle finds no slot.
    DWORD parked = 0;
    std::array<BYTE, 2> parkedBuffer{};
    ASSERT_EQ(StartAdvise(otherItem->Handle(), 1000, FALSE, parkedBuffer.data(), 2, SyncCompletion(), 4, &parked),
              0u);
    advises.push_back(parked);
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_TRUE(Log().WaitUntil([&] { return WaitsForItsTime(*other, LookupTask(parked).get()); }));
        NextBatchCycle();
    }
    ASSERT_TRUE(Log().WaitUntil([&] { return device_->GetCommMgr()->Parked()->Count() == 1; }));
    if (executing) {
        ASSERT_TRUE(Log().WaitUntil([&] { return device_->HasTask(LookupTask(device_->LastBatch()).get()); }));
        AdvanceMs(1000);
        ASSERT_TRUE(gate->WaitArrivals(1));
    }
    auto stopped = std::async(std::launch::async, [] { DestroyAllCommMgrs(); });
    gate->Open();
    stopped.get();
    managers_.clear();
    for (DWORD advise : advises) {
        EXPECT_TRUE(WaitDone(advise)) << advise;
    }
    ExpectEachEndedOnce(advises);
    EXPECT_EQ(device_->ListedTasks(), 0u);
    EXPECT_EQ(other->ListedTasks(), 0u);
    ExpectNo32843();
}

INSTANTIATE_TEST_SUITE_P(BatchState, StopWithBatches, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Executing" : "Queued"); });

// A task whose slot step answers as a dissolved batch does.
class DissolvingTask : public CReadTask {
public:
    using CReadTask::CReadTask;
    DWORD NextSlot() override { return kBatchPointDestroyed; }
};

struct RevisionCase {
    const char* name;
    FrameworkRevision revision;
    int preparedWriteIndex;     // what PrepareTask sees of a fresh read's slot
    bool dissolvedIsCompleted;  // whether a 32843 from the slot step still reaches the caller
    bool adviseQueuedLocked;    // whether a new advise is listed and queued under the device's lock
};

class WorkerOrder : public EngineTest, public ::testing::WithParamInterface<RevisionCase> {
protected:
    RevisionHooks hooks_{GetParam().revision};
    ScopedServerHooks installed_{hooks_};
};

TEST_P(WorkerOrder, PrepareTaskAndTheSlotStepFollowTheRevision) {
    AdviseBatchingDevice* device = AddAdviseBatchingDevice(Manager("COM1"), "PLC");
    ScriptedItem* item = Item("PLC");
    const DWORD completion = AsyncCompletion();
    HeldWorker held = HoldWorker("PLC", completion, 999);
    std::array<BYTE, 2> buffer{};
    auto* dissolving = NewObject<DissolvingTask>(item, buffer.data(), 2, CWZObjectMgr::Global().LookupAs<CCompletion>(completion).get(), 1);
    device->QueueTask(dissolving);
    DWORD read = 0;
    ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 2, completion, 2, &read), 0u);
    held.gate->Open();
    ASSERT_TRUE(WaitDone(read));

    // The worker serves in queue order: the dissolving task was through before the read was delivered.
    const std::vector<Result> dissolved = Log().ResultsFor(1);
    if (GetParam().dissolvedIsCompleted) {
        ASSERT_EQ(dissolved.size(), 1u);
        EXPECT_EQ(dissolved[0].status, kBatchPointDestroyed);
    } else {
        EXPECT_TRUE(dissolved.empty());
    }
    const std::vector<int> prepared = device->PreparedWriteIndexes();
    ASSERT_FALSE(prepared.empty());
    EXPECT_EQ(prepared.back(), GetParam().preparedWriteIndex);
}

// A unit grouping under the device's lock never meets an advise half queued: another thread cannot have
// the lock while the advise goes into the queue.
TEST_P(WorkerOrder, ANewAdviseIsQueuedUnderTheDeviceLockInTheLaterRevisionOnly) {
    AdviseBatchingDevice* device = AddAdviseBatchingDevice(Manager("COM1"), "PLC");
    ScriptedItem* item = Item("PLC");
    const DWORD completion = AsyncCompletion();
    HeldWorker held = HoldWorker("PLC", completion, 999);
    bool lockedWhileQueued = false;
    device->afterQueueing = [&] {
        lockedWhileQueued = !std::async(std::launch::async, [&] {
                                 const bool free = device->TryLock();
                                 if (free) {
                                     device->Unlock();
                                 }
                                 return free;
                             }).get();
    };
    std::array<BYTE, 4> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item->Handle(), 1000, FALSE, buffer.data(), 4, completion, 1, &advise), 0u);
    device->afterQueueing = nullptr;
    EXPECT_EQ(lockedWhileQueued, GetParam().adviseQueuedLocked);
    held.gate->Open();
    ASSERT_EQ(StopTask(advise), 0u);
    EXPECT_TRUE(WaitDone(advise));
}

INSTANTIATE_TEST_SUITE_P(Revisions, WorkerOrder,
                         ::testing::Values(RevisionCase{"Current", FrameworkRevision::Current, 0, true, false},
                                           RevisionCase{"Later", FrameworkRevision::Later, -1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy::test
