// The worker's points for units that bring more of their own: where the unit groups in the worker's steps
// (before the slot, for a batch that takes its members' slots; after the started stamp, for one that copies
// it), a per-thread library opened and closed on the worker around the framework's loop, and a loop of the
// unit's own that ends through the framework's drain and end mark, with tasks queued, parked and executing.
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <map>

#include "framework/api/vexa_api.h"
#include "framework/base/server_state.h"
#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"
#include "framework/tasks/parked_advises.h"
#include "framework/tests/batching_unit.h"
#include "platform/win32/thread.h"

namespace qy::test {
namespace {

using namespace status;

// ---- where the unit groups ----

struct OrderCase {
    const char* name;
    WorkerOrder order;
    bool batchTakesSlots;    // the device builds a batch whose NextSlot takes every member's slot
    int preparedWriteIndex;  // the handed-in task's write index when PrepareTask sees it
};

// Driven through the exported C API, on a server the test stands up itself: the state a successful
// initialisation leaves is set for the test's length.
class GroupingOrder : public EngineTest, public ::testing::WithParamInterface<OrderCase> {
protected:
    GroupingOrder() : hooks_(FrameworkRevision::Current) { hooks_.Edit().workerOrder = GetParam().order; }
    void SetUp() override {
        EngineTest::SetUp();
        SetServerState(kSuccess);
    }
    void TearDown() override {
        SetServerState(kNotInitialized);
        EngineTest::TearDown();
    }

    RevisionHooks hooks_;
    ScopedServerHooks scope_{hooks_};
};

TEST_P(GroupingOrder, EveryMemberGetsItsSliceOnceAndEndsWithNothingPending) {
    const OrderCase& c = GetParam();
    CCommMgr* manager = Manager("COM1");
    SlotTakingBatchDevice* takingDevice = nullptr;
    BatchingDevice* copyingDevice = nullptr;
    if (c.batchTakesSlots) {
        takingDevice = AddSlotTakingBatchDevice(manager, "PLC");
        takingDevice->batchScript = {Good(Ramp(11))};
    } else {
        copyingDevice = AddBatchingDevice(manager, "PLC");
        copyingDevice->batchScript = {Good(Ramp(11))};
    }
    const DWORD completion = AsyncCompletion();
    std::map<DWORD, std::array<BYTE, 4>> buffers;
    std::vector<DWORD> tasks;
    {
        HeldWorker held = HoldWorker("PLC", completion, 999);
        // Two reads and an advise of two slots, due together: the first the worker takes groups the rest.
        const struct {
            DWORD address, count;
            bool advise;
        } members[] = {{0, 2, false}, {2, 3, true}, {10, 1, false}};
        DWORD userData = 0;
        for (const auto& m : members) {
            PlacedItem* item = Place("PLC", m.address, m.count);
            DWORD task = 0;
            BYTE* buffer = buffers[++userData].data();
            ASSERT_EQ(m.advise ? ::Advise(item->Handle(), 600'000, FALSE, buffer, m.count, completion, userData, &task)
                               : ::ReadA(item->Handle(), buffer, m.count, completion, userData, &task),
                      0u);
            tasks.push_back(task);
        }
        held.gate->Open();
    }
    const std::map<DWORD, std::vector<BYTE>> slices{{1, {100, 101}}, {2, {102, 103, 104}}, {3, {110}}};
    for (const auto& [userData, slice] : slices) {
        ASSERT_TRUE(Log().WaitUntil([&] { return !Log().ResultsFor(userData).empty(); })) << userData;
        const Result told = Log().ResultsFor(userData).front();
        EXPECT_EQ(told.status, 0u) << userData;
        EXPECT_EQ(told.buffer, slice) << userData;
    }
    const int built = c.batchTakesSlots ? takingDevice->BatchesBuilt() : copyingDevice->BatchesBuilt();
    EXPECT_EQ(built, 1);
    if (c.batchTakesSlots) {
        const std::vector<int> prepared = takingDevice->PreparedWriteIndexes();
        ASSERT_GE(prepared.size(), 2u);
        EXPECT_EQ(prepared[1], c.preparedWriteIndex) << "the seed as the unit's grouping saw it";
    } else {
        EXPECT_EQ(c.preparedWriteIndex, 0) << "a batch copying the started time needs the seed's slot taken";
    }

    ASSERT_EQ(::Stop(tasks[1]), 0u);
    for (DWORD task : tasks) {
        ASSERT_TRUE(WaitDone(task)) << task;
        EXPECT_EQ(::Clear(task), 0u) << "every pass released, nothing pending";
        EXPECT_FALSE(LookupTask(task)) << "cleared";
    }
    const std::vector<Result> advise = Log().ResultsFor(2);
    EXPECT_EQ(advise.back().status, kTaskTerminated);
    EXPECT_EQ(std::count_if(advise.begin(), advise.end(), [](const Result& r) { return r.status != 0; }), 1)
        << "one final result and no slot overflow: the advise's ring lost no slot to a second taking";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, GroupingOrder,
    ::testing::Values(OrderCase{"BeforeTheSlot_BatchTakesTheMembersSlots", WorkerOrder::GroupBeforeSlot, true, -1},
                      OrderCase{"AfterTheStartedStamp_BatchCopiesTheSeedsStart", WorkerOrder::GroupAfterStart, false,
                                0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the worker's own steps ----

// A manager whose transfers need a library opened on the worker's own thread.
class PerThreadLibraryMgr : public CCommMgr {
public:
    using CCommMgr::CCommMgr;
    std::function<void()> onOpen;
    std::function<void()> onClose;

protected:
    void WorkerStarting() override {
        Log().AddTransfer("open");
        if (onOpen) {
            onOpen();
        }
    }
    void WorkerEnded() override {
        if (onClose) {
            onClose();
        }
        Log().AddTransfer("close");
    }
};

// A manager with a loop of its own: it takes tasks itself and ends through the framework's drain.
class OwnLoopMgr : public CCommMgr {
public:
    using CCommMgr::CCommMgr;

    DWORD Run() override {
        while (!StopEvent().IsSet()) {
            if (TaskRef task = Queue().WaitNext(StopEvent(), INFINITE)) {
                Log().AddTransfer("own loop");
                ServeGuarded(task.get());
            }
        }
        DrainAndEnd();
        return 0;
    }
};

enum class Loop { Framework, PerThreadLibrary, OwnLoop };

class WorkerLoops : public EngineTest, public ::testing::WithParamInterface<Loop> {
protected:
    CCommMgr* StartManager() {
        CCommMgr* manager = nullptr;
        switch (GetParam()) {
            case Loop::Framework: EXPECT_EQ(NewStartedCommMgr<CCommMgr>(manager, "BUS"), 0u); break;
            case Loop::PerThreadLibrary: EXPECT_EQ(NewStartedCommMgr<PerThreadLibraryMgr>(manager, "BUS"), 0u); break;
            case Loop::OwnLoop: EXPECT_EQ(NewStartedCommMgr<OwnLoopMgr>(manager, "BUS"), 0u); break;
        }
        managers_["BUS"] = manager;
        device_ = NewObject<ScriptedDevice>("PLC", manager);
        TheDeviceTagTable().Insert("PLC", device_, 0);
        return manager;
    }

    ScriptedDevice* device_ = nullptr;
};

// Terminating with an advise parked on a full ring, one queued minutes before its next cycle, a read
// executing and a read queued behind it: the executing read ends with its transfer's status, everything
// else with exactly one final 0x8000, and nothing is left pending.
TEST_P(WorkerLoops, TerminateGivesEveryTaskOneFinalResult) {
    CCommMgr* manager = StartManager();
    ASSERT_NE(manager, nullptr);
    ScriptedDevice* device = device_;
    std::map<DWORD, std::array<BYTE, 4>> buffers;

    ScriptedItem* parkedItem = Item("PLC");
    parkedItem->Script({Good({1, 0})});
    DWORD parked = 0;
    ASSERT_EQ(StartAdvise(parkedItem->Handle(), 0, FALSE, buffers[1].data(), 2, SyncCompletion(), 1, &parked), 0u);
    ASSERT_TRUE(Log().WaitUntil([&] { return manager->Parked()->Count() == 1; }));

    const DWORD completion = AsyncCompletion();
    ScriptedItem* slowItem = Item("PLC");
    DWORD slow = 0;
    ASSERT_EQ(StartAdvise(slowItem->Handle(), 600'000, FALSE, buffers[2].data(), 2, completion, 2, &slow), 0u);
    ASSERT_TRUE(Log().WaitUntil([&] { return WaitsForItsTime(*device, LookupTask(slow).get()); }));

    HeldWorker held = HoldWorker("PLC", completion, 3);
    ScriptedItem* behindItem = Item("PLC");
    DWORD behind = 0;
    ASSERT_EQ(StartRead(behindItem->Handle(), buffers[4].data(), 2, completion, 4, &behind), 0u);

    auto stopped = std::async(std::launch::async, [manager] { return manager->StopThread(); });
    ASSERT_TRUE(Log().WaitUntil([&] { return manager->StopRequested(); }));
    held.gate->Open();
    ASSERT_TRUE(stopped.get());

    const std::map<DWORD, DWORD> finals{{parked, kTaskTerminated}, {slow, kTaskTerminated}, {held.task, 0},
                                        {behind, kTaskTerminated}};
    DWORD userData = 0;
    for (DWORD task : {parked, slow, held.task, behind}) {
        ++userData;
        ASSERT_TRUE(WaitDone(task)) << userData;
        const std::vector<Result> told = Log().ResultsFor(userData);
        ASSERT_FALSE(told.empty()) << userData;
        EXPECT_EQ(told.back().status, finals.at(task)) << userData;
        EXPECT_EQ(std::count_if(told.begin(), told.end(), [](const Result& r) { return r.status == kTaskTerminated; }),
                  finals.at(task) == kTaskTerminated ? 1 : 0)
            << userData;
        EXPECT_EQ(ClearTask(task), 0u) << userData;
    }
    EXPECT_EQ(behindItem->Transfers(), 0) << "queued behind the stop: no transfer";
    EXPECT_EQ(device->ListedTasks(), 0u);
    if (GetParam() == Loop::OwnLoop) {
        const std::vector<std::string> transfers = Log().Transfers();
        EXPECT_NE(std::find(transfers.begin(), transfers.end(), "own loop"), transfers.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, WorkerLoops,
                         ::testing::Values(Loop::Framework, Loop::PerThreadLibrary, Loop::OwnLoop),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Loop::Framework: return std::string("FrameworkLoop");
                                 case Loop::PerThreadLibrary: return std::string("PerThreadLibrary");
                                 default: return std::string("OwnLoop");
                             }
                         });

class PerThreadLibrary : public EngineTest {};

// The library is opened on the worker before its first transfer and closed on it once the drain has given
// every queued task its final result.
TEST_F(PerThreadLibrary, OpensBeforeTheFirstTaskAndClosesAfterTheDrainOnTheWorker) {
    auto made = std::make_unique<PerThreadLibraryMgr>("BUS");
    PerThreadLibraryMgr* manager = made.get();
    std::promise<DWORD> openThread;
    DWORD closeThread = 0;
    std::vector<Result> toldAtClose;
    manager->onOpen = [&] { openThread.set_value(GetCurrentThreadId()); };
    CCommMgr* started = nullptr;
    ASSERT_EQ(AdoptAndStartCommMgr(std::move(made), started), 0u);
    managers_["BUS"] = started;
    const DWORD worker = openThread.get_future().get();
    EXPECT_EQ(worker, manager->WorkerThreadId());
    auto* device = NewObject<ScriptedDevice>("PLC", manager);
    TheDeviceTagTable().Insert("PLC", device, 0);
    auto* inline_ = NewObject<InlineCompletion>();
    DWORD transferThread = 0;
    inline_->afterDelivery = [&](CTask*, DWORD) {
        if (transferThread == 0) {
            transferThread = GetCurrentThreadId();
        }
    };
    manager->onClose = [&] {
        closeThread = GetCurrentThreadId();
        toldAtClose = Log().ResultsFor(1);
    };

    ScriptedItem* item = Item("PLC");
    item->Script({Good({7, 0})});
    std::array<BYTE, 2> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item->Handle(), 600'000, FALSE, buffer.data(), 2, inline_->Handle(), 1, &advise), 0u);
    ASSERT_TRUE(Log().WaitUntil([&] { return WaitsForItsTime(*device, LookupTask(advise).get()); }));

    DestroyAllCommMgrs();
    managers_.clear();
    EXPECT_EQ(transferThread, worker);
    EXPECT_EQ(closeThread, worker);
    ASSERT_EQ(toldAtClose.size(), 2u) << "the drain's final result came before the close";
    EXPECT_EQ(toldAtClose[1].status, kTaskTerminated);
    const std::vector<std::string> transfers = Log().Transfers();
    ASSERT_FALSE(transfers.empty());
    EXPECT_EQ(transfers.front(), "open");
    EXPECT_EQ(transfers.back(), "close");
    ASSERT_TRUE(WaitDone(advise));
    EXPECT_EQ(ClearTask(advise), 0u);
}

}  // namespace
}  // namespace qy::test
