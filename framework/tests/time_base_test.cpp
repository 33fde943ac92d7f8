// The time base and time stamps, on the platform's hand-driven counter and system clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/base/due_time.h"
#include "framework/base/time_base.h"
#include "platform/win32/clock.h"

namespace {

using qy::CTimeStamp;

// 2024-01-01 00:00:00 UTC, a Monday, in 100-ns units since 1601.
constexpr std::uint64_t kNewYear2024 = 133'485'408'000'000'000ull;
constexpr std::uint64_t kNewYear2024Micro = kNewYear2024 / 10;
constexpr DATE kNewYear2024Date = 45292.0;
constexpr std::int64_t kStart = 5'000'000;

class TimeBaseTest : public ::testing::Test {
protected:
    void Install(std::int64_t frequency) {
        counter_ = qy::FakeCounter(frequency, kStart);
        qy::SetCounterSource(&counter_);
        qy::SetSystemClockSource(&clock_);
        qy::InitTimeBase();
    }
    void SetUp() override { Install(10'000'000); }
    void TearDown() override {
        qy::SetCounterSource(nullptr);
        qy::SetSystemClockSource(nullptr);
    }

    qy::FakeCounter counter_;
    qy::FakeSystemClock clock_{kNewYear2024};
};

TEST_F(TimeBaseTest, MicrosecondsFromTheStartCount) {
    struct Case {
        std::int64_t frequency;
        std::int64_t elapsed;  // ticks after the start count
        std::int64_t micro;    // expected microseconds after the base time
    };
    const Case cases[] = {
        {10'000'000, 0, 0},
        {10'000'000, 15'000, 1'500},
        {10'000'000, 4, 0},       // 0.4 us
        {10'000'000, 5, 1},       // 0.5 us: half away from zero
        {10'000'000, -5, -1},     // stamps taken before the start count
        {10'000'000, -15'000, -1'500},
        {2'000'000, 3, 2},        // 1.5 us
        {3, 1, 333'333},          // 333,333.3 us
        {3, 2, 666'667},          // 666,666.7 us
        {10'000'000, 864'000'000'000'000, 86'400'000'000'000},  // a thousand days of counting
    };
    for (const Case& c : cases) {
        Install(c.frequency);
        const CTimeStamp stamp(kStart + c.elapsed);
        EXPECT_EQ(static_cast<std::int64_t>(stamp.GetMicroseconds() - kNewYear2024Micro), c.micro)
            << c.frequency << " Hz, " << c.elapsed << " ticks";
    }
}

TEST_F(TimeBaseTest, TicksPerMillisecondIsRounded) {
    const std::int64_t cases[][2] = {{10'000'000, 10'000}, {1'500, 2}, {1'499, 1}, {3'579'545, 3'580}, {3, 0}};
    for (const auto& [frequency, ticks] : cases) {
        Install(frequency);
        EXPECT_EQ(qy::TicksPerMillisecond(), ticks) << frequency;
        EXPECT_EQ(qy::CounterFrequency(), frequency);
    }
}

TEST_F(TimeBaseTest, StampAtInitialisationIsTheSystemTime) {
    const FILETIME ft = CTimeStamp::Now().GetFileTime();
    EXPECT_EQ(qy::FileTimeToU64(ft), kNewYear2024);
}

TEST_F(TimeBaseTest, TimesFollowTheCounterUntilTheNextInitialisation) {
    clock_.Set(kNewYear2024 - 36'000'000'000ull);  // the system clock is set back an hour
    counter_.Advance(10'000'000);                  // one second passes
    EXPECT_EQ(CTimeStamp::Now().GetMicroseconds(), kNewYear2024Micro + 1'000'000);

    qy::InitTimeBase();
    EXPECT_EQ(CTimeStamp::Now().GetMicroseconds(), kNewYear2024Micro - 3'600'000'000ull);
}

TEST_F(TimeBaseTest, SystemTimeAndDate) {
    const CTimeStamp stamp(kStart + 15'000'000);  // 1.5 s after initialisation
    const SYSTEMTIME st = stamp.GetSystemTime();
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wDayOfWeek, 1);
    EXPECT_EQ(st.wHour, 0);
    EXPECT_EQ(st.wMinute, 0);
    EXPECT_EQ(st.wSecond, 1);
    EXPECT_EQ(st.wMilliseconds, 500);

    struct Case {
        std::int64_t elapsed;
        DATE date;
    };
    const Case cases[] = {
        {0, kNewYear2024Date},
        {5'000'000, kNewYear2024Date + 0.5 / 86'400},                 // 500 ms into the first second
        {15'000'000, kNewYear2024Date + 1.0 / 86'400 + 0.5 / 86'400},  // whole second, then its 500 ms
        {864'000'000'000, kNewYear2024Date + 1.0},                     // one day
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CTimeStamp(kStart + c.elapsed).GetDate(), c.date) << c.elapsed;
    }
}

// The due times of a repeating task: a grid of its period from counter 0, one millisecond (10,000 ticks at
// 10 MHz, or half the period when that is less) of slack before each instant, since the scheduler serves
// that early.
TEST_F(TimeBaseTest, NextDueIsTheFirstInstantOfThePeriodsGridAfterTheStart) {
    struct Case {
        const char* name;
        std::int64_t started;
        std::int64_t period;
        std::int64_t due;
    };
    const Case cases[] = {
        {"started on an instant: one period on", 30'000'000, 10'000'000, 40'000'000},
        {"started late: the next instant, not one period on", 33'000'000, 10'000'000, 40'000'000},
        {"late by all but the slack", 39'989'999, 10'000'000, 40'000'000},
        {"within the slack before an instant: one period after it", 39'990'000, 10'000'000, 50'000'000},
        {"just before an instant, as the scheduler serves it", 39'999'999, 10'000'000, 50'000'000},
        {"a cycle that overran: the next instant, which may be past already", 12'500'000, 2'000'000, 14'000'000},
        {"a period of one millisecond takes half of it as slack", 19'000, 10'000, 30'000},
        {"half a period before an instant counts as on it", 15'000, 10'000, 30'000},
        {"a counter below 0 keeps the grid", -25'000'000, 10'000'000, -20'000'000},
        {"rate 0: due at its start", 12'345, 0, 12'345},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qy::NextDueOnGrid(c.started, c.period), c.due) << c.name;
    }
    EXPECT_EQ(qy::DueResolution(), 10'000);
    EXPECT_TRUE(qy::IsDue(9'999));
    EXPECT_FALSE(qy::IsDue(10'000));
}

}  // namespace
