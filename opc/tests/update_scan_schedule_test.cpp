// The update scan's schedule driven with chosen counter readings: who is due, how long the thread waits,
// how a rate change moves a group, and a group that leaves and comes back while it is being scanned.
#include <gtest/gtest.h>

#include <algorithm>

#include "opc/datachange/update_scan_mgr.h"

namespace qy::opc::test {
namespace {

constexpr std::int64_t kTicksPerMs = 10'000;  // a 10 MHz counter
constexpr std::int64_t Ms(std::int64_t ms) { return ms * kTicksPerMs; }

using Schedule = ScanSchedule<int>;

// One pass of key `key` at `now` that finds it active at `rateMs`.
void Pass(Schedule& s, int key, std::int64_t now, std::int64_t rateMs) {
    const auto pick = s.Next(now, kTicksPerMs);
    ASSERT_EQ(pick.due, key);
    ASSERT_TRUE(s.Finish(true, now + Ms(rateMs), now));
}

TEST(ScanSchedule, AGroupIsDueAtOnceThenOneRateAfterEachPass) {
    Schedule s;
    EXPECT_FALSE(s.Next(0, kTicksPerMs).waitTicks.has_value()) << "empty: no time limit";
    EXPECT_TRUE(s.Enter(1, Ms(5)));
    EXPECT_FALSE(s.Enter(1, Ms(6))) << "entered once";
    Pass(s, 1, Ms(5), 1000);
    EXPECT_EQ(s.DueOf(1), Ms(1005));
    const auto early = s.Next(Ms(500), kTicksPerMs);
    EXPECT_FALSE(early.due.has_value());
    EXPECT_EQ(early.waitTicks, Ms(505));
    // Within a millisecond of its time it is taken.
    EXPECT_EQ(s.Next(Ms(1004) + 1, kTicksPerMs).due, 1);
}

TEST(ScanSchedule, EarliestDueFirst) {
    Schedule s;
    s.Enter(1, 0);
    Pass(s, 1, 0, 300);
    s.Enter(2, Ms(50));
    Pass(s, 2, Ms(50), 50);
    EXPECT_EQ(s.Next(Ms(100), kTicksPerMs).due, 2) << "due at 100 ms before the one due at 300 ms";
}

TEST(ScanSchedule, RateChangeFrom1000To250BringsTheNextPass750MsEarlier) {
    Schedule s;
    s.Enter(7, 0);
    Pass(s, 7, 0, 1000);
    ASSERT_EQ(s.DueOf(7), Ms(1000));
    EXPECT_TRUE(s.Move(7, Ms(250 - 1000)));
    EXPECT_EQ(s.DueOf(7), Ms(250));
    EXPECT_EQ(s.Next(Ms(249), kTicksPerMs).due, 7);
    EXPECT_FALSE(s.Move(8, Ms(1))) << "a group not scheduled is left alone";
}

TEST(ScanSchedule, LeavingTakesTheEntryOut) {
    Schedule s;
    s.Enter(1, 0);
    s.Enter(2, Ms(1));
    EXPECT_TRUE(s.Leave(1));
    EXPECT_FALSE(s.Leave(1));
    EXPECT_EQ(s.Next(Ms(1), kTicksPerMs).due, 2);
}

// What happens to a group that changes its active state while its pass runs.
struct DuringPass {
    const char* name;
    bool leave, enter;    // during the pass, in this order
    bool foundActive;     // what the pass found
    bool kept;            // back in the heap
    std::int64_t due;     // then due at (ms)
};

class ScanSchedulePass : public ::testing::TestWithParam<DuringPass> {};

TEST_P(ScanSchedulePass, IsScannedOncePerPeriod) {
    const DuringPass& c = GetParam();
    Schedule s;
    s.Enter(1, 0);
    ASSERT_EQ(s.Next(0, kTicksPerMs).due, 1);
    if (c.leave) {
        EXPECT_FALSE(s.Leave(1)) << "the pass keeps its hold until it finishes";
    }
    if (c.enter) {
        EXPECT_FALSE(s.Enter(1, Ms(1))) << "no second entry, no second hold";
    }
    EXPECT_EQ(s.Finish(c.foundActive, Ms(1000), Ms(2)), c.kept);
    EXPECT_EQ(s.Size(), c.kept ? 1u : 0u);
    if (c.kept) {
        EXPECT_EQ(s.DueOf(1), Ms(c.due));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanSchedulePass,
    ::testing::Values(DuringPass{"Untouched", false, false, true, true, 1000},
                      DuringPass{"FoundInactive", false, false, false, false, 0},
                      DuringPass{"LeftAfterTheCheck", true, false, true, false, 0},
                      DuringPass{"ReactivatedAfterTheCheck", true, true, true, true, 1000},
                      DuringPass{"ReactivatedAfterAnInactiveCheck", true, true, false, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanSchedule, DrainHandsBackEveryScheduledGroup) {
    Schedule s;
    s.Enter(1, 0);
    s.Enter(2, 0);
    s.Enter(3, 0);
    auto keys = s.Drain();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s.Size(), 0u);
}

}  // namespace
}  // namespace qy::opc::test
