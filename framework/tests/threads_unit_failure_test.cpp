// A protocol unit whose operation throws in the worker: the task still ends, with the exception's status as
// its result (a status the unit threw, 32800 for any other exception), an advise goes on with its next
// cycle, and the worker serves the tasks behind it; in every framework revision.
#include <gtest/gtest.h>

#include <array>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {
namespace {

using namespace status;

// Scripted items and a device hook throw statuses inside the worker, and the tests check what
// reaches the completion, how the task ends and whether later work is still served. Each test runs
// once per RevisionCase: the fixture installs the hooks for that revision, the test queues tasks
// against the device PLC, and StatusesFor reads back what was logged under a task's user data. A
// result can be logged after the starting call has returned, so the log is polled.
struct RevisionCase {
    const char* name;
    FrameworkRevision revision;
};

class UnitFailure : public EngineTest, public ::testing::WithParamInterface<RevisionCase> {
protected:
    // Returns the statuses of all results logged for userData once there are at least count of
    // them, so the list can be longer than count. A wait that runs out is reported with EXPECT,
    // because a fatal assertion cannot be used in a function that returns a value; the caller then
    // compares a list that is too short.
    std::vector<DWORD> StatusesFor(DWORD userData, std::size_t count) {
        EXPECT_TRUE(Log().WaitUntil([&] { return Log().ResultsFor(userData).size() >= count; })) << userData;
        std::vector<DWORD> statuses;
        for (const Result& r : Log().ResultsFor(userData)) {
            statuses.push_back(r.status);
        }
        return statuses;
    }

    // Must stay declared before installed_, which is built from it: members are constructed in
    // this order and destroyed in reverse, so the hooks exist for the whole life of the scope.
    RevisionHooks hooks_{GetParam().revision};
    ScopedServerHooks installed_{hooks_};
};

TEST_P(UnitFailure, AThrowingTransferEndsItsTaskWithTheStatus) {
    Device("PLC");
    ScriptedItem* item = Item("PLC");
    // The entries are used up in order, one per transfer: 32900 for read 1, 0 for read 2, 32901
    // for write 3, and the good data for read 4. The entry of 0 comes out as kGeneralFailure, not
    // as success.
    item->Script({Throwing(32900), Throwing(0), Throwing(32901), Good({1, 2, 3, 4})});
    const DWORD completion = AsyncCompletion();
    std::array<BYTE, 4> buffer{};
    const std::array<BYTE, 4> data{5, 6, 7, 8};
    DWORD read = 0;
    DWORD other = 0;
    DWORD write = 0;
    ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, 1, &read), 0u);
    ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, 2, &other), 0u);
    ASSERT_EQ(StartWrite(item->Handle(), data.data(), 4, completion, 3, &write), 0u);
    for (DWORD task : {read, other, write}) {
        EXPECT_TRUE(WaitDone(task)) << task;
        EXPECT_EQ(ClearTask(task), 0u);
    }
    EXPECT_EQ(StatusesFor(1, 1), std::vector<DWORD>{32900});
    EXPECT_EQ(StatusesFor(2, 1), std::vector<DWORD>{kGeneralFailure});
    EXPECT_EQ(StatusesFor(3, 1), std::vector<DWORD>{32901});
    EXPECT_EQ(buffer, (std::array<BYTE, 4>{})) << "nothing delivered as data";

    // The worker goes on: the next read is served.
    DWORD next = 0;
    ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, 4, &next), 0u);
    EXPECT_TRUE(WaitDone(next));
    EXPECT_EQ(StatusesFor(4, 1), std::vector<DWORD>{0});
    EXPECT_EQ(buffer, (std::array<BYTE, 4>{1, 2, 3, 4}));
}

TEST_P(UnitFailure, AnAdviseWhoseCycleThrowsGoesOnWithItsNextCycle) {
    ScriptedDevice* device = Device("PLC");
    ScriptedItem* item = Item("PLC");
    item->Script({Throwing(32902), Good({1, 2, 3, 4})});
    std::array<BYTE, 4> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item->Handle(), 1000, FALSE, buffer.data(), 4, AsyncCompletion(), 1, &advise), 0u);
    EXPECT_EQ(StatusesFor(1, 1), std::vector<DWORD>{32902});
    // The advise has to be waiting for its time before the clock moves, so that the step of 1000
    // ms reaches the due time of its second cycle.
    ASSERT_TRUE(Log().WaitUntil([&] { return WaitsForItsTime(*device, LookupTask(advise).get()); })) << "queued again";
    AdvanceMs(1000);
    EXPECT_EQ(StatusesFor(1, 2), (std::vector<DWORD>{32902, 0}));
    ASSERT_EQ(StopTask(advise), 0u);
    EXPECT_TRUE(WaitDone(advise));
    // The stop adds a third result after 32902 and 0, so the last entry is the final one.
    EXPECT_EQ(StatusesFor(1, 3).back(), kTaskTerminated);
}

TEST_P(UnitFailure, APrepareTaskThatThrowsEndsTheTaskItWasHanded) {
    ScriptedDevice* device = Device("PLC");
    ScriptedItem* item = Item("PLC");
    item->Script({Good({1, 2, 3, 4})});
    int prepared = 0;
    device->onPrepare = [&](CTask*) {
        // The first call throws before any transfer begins, so the single good script entry is
        // still unused and serves the second read.
        if (++prepared == 1) {
            ThrowStatus(32903);
        }
    };
    const DWORD completion = SyncCompletion();
    std::array<BYTE, 4> buffer{};
    DWORD failed = 0;
    ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, 1, &failed), 0u);
    EXPECT_TRUE(WaitDone(failed)) << "a synchronous wait for it ends";
    EXPECT_EQ(StatusesFor(1, 1), std::vector<DWORD>{32903});
    EXPECT_EQ(item->Transfers(), 0) << "no transfer without the unit's preparation";
    DWORD served = 0;
    ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, 2, &served), 0u);
    EXPECT_TRUE(WaitDone(served));
    EXPECT_EQ(StatusesFor(2, 1), std::vector<DWORD>{0});
}

INSTANTIATE_TEST_SUITE_P(Revisions, UnitFailure,
                         ::testing::Values(RevisionCase{"Current", FrameworkRevision::Current},
                                           RevisionCase{"Older", FrameworkRevision::Older},
                                           RevisionCase{"Later", FrameworkRevision::Later}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy::test
