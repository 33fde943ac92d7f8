// The time base: FILETIME, SYSTEMTIME and OLE DATE at known instants both ways, rounding at the edges of
// a day and of the date range, invalid fields, and the injectable counter and wall clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/win32/clock.h"

namespace {

// The day of week comes last here although SYSTEMTIME holds it third, so that calls which do not
// care about it can leave it out. It then is 0, a Sunday.
SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0, WORD dow = 0) {
    return SYSTEMTIME{y, mo, dow, d, h, mi, s, ms};
}

::testing::AssertionResult SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    // The day of week is compared too, so the weekday a conversion works out is checked along with
    // the date.
    if (a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wDayOfWeek == b.wDayOfWeek &&
        a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << a.wYear << "-" << a.wMonth << "-" << a.wDay << " (dow " << a.wDayOfWeek << ") " << a.wHour << ":"
           << a.wMinute << ":" << a.wSecond << "." << a.wMilliseconds << " vs " << b.wYear << "-" << b.wMonth << "-"
           << b.wDay << " (dow " << b.wDayOfWeek << ") " << b.wHour << ":" << b.wMinute << ":" << b.wSecond << "."
           << b.wMilliseconds;
}

// Divides seconds of a day into the fraction of a DATE: 13:45:30 is 49,530 s, so 49,530 / 86,400.
constexpr double kDay = 86'400.0;  // seconds

struct KnownInstant {
    const char* name;
    SYSTEMTIME time;  // with its day of week
    // Counts 100 ns steps since 1601-01-01, so one second is 10,000,000.
    std::uint64_t fileTime;
    // Counts days from 1899-12-30. Before that day the sign belongs to the day number alone and
    // the fraction still runs forward: -1.25 is one day back and then 06:00, not 18:00 two days
    // back.
    DATE date;  // of the whole second
};

// Other tests pick rows by index, 5 for the Unix epoch and 7 for the one with milliseconds, so new
// rows belong at the end. The Unix epoch shows how the two scales meet: 109,205 + 25,569 = 134,774
// days after 1601, times 86,400 s and 10,000,000 steps, gives 116,444,736,000,000,000.
const KnownInstant kKnown[] = {
    {"FILETIME epoch", Make(1601, 1, 1, 0, 0, 0, 0, 1), 0, -109'205.0},
    {"DATE epoch", Make(1899, 12, 30, 0, 0, 0, 0, 6), 94'353'120'000'000'000, 0.0},
    {"1900-01-01", Make(1900, 1, 1, 0, 0, 0, 0, 1), 94'354'848'000'000'000, 2.0},
    {"1900 is not leap: Feb 28", Make(1900, 2, 28, 0, 0, 0, 0, 3), 94'404'960'000'000'000, 60.0},
    {"1900 is not leap: Mar 1 follows", Make(1900, 3, 1, 0, 0, 0, 0, 4), 94'405'824'000'000'000, 61.0},
    {"Unix epoch", Make(1970, 1, 1, 0, 0, 0, 0, 4), 116'444'736'000'000'000, 25'569.0},
    {"2000 is leap: Feb 29 noon", Make(2000, 2, 29, 12, 0, 0, 0, 2), 125'962'992'000'000'000, 36'585.5},
    {"milliseconds", Make(2024, 6, 15, 13, 45, 30, 250, 6), 133'629'327'302'500'000, 45'458.0 + 49'530.0 / kDay},
    {"day before DATE epoch, 06:00", Make(1899, 12, 29, 6, 0, 0, 0, 5), 94'352'472'000'000'000, -1.25},
    {"long before DATE epoch", Make(1800, 7, 4, 18, 30, 15, 0, 5), 62'957'754'150'000'000,
     -(36'338.0 + 66'615.0 / kDay)},
    {"last second of 9999", Make(9999, 12, 31, 23, 59, 59, 0, 5), 2'650'467'743'990'000'000,
     2'958'465.0 + 86'399.0 / kDay},
};

TEST(ClockConversionTest, FileTimeAndSystemTimeAtKnownInstants) {
    for (const auto& k : kKnown) {
        SCOPED_TRACE(k.name);
        SYSTEMTIME st{};
        const FILETIME ft = qy::U64ToFileTime(k.fileTime);
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_TRUE(SameTime(st, k.time));

        FILETIME back{};
        SYSTEMTIME input = k.time;
        // Wrong for most of the rows, so a conversion that used or checked it would fail here.
        input.wDayOfWeek = 5;  // ignored on input
        ASSERT_TRUE(SystemTimeToFileTime(&input, &back));
        EXPECT_EQ(qy::FileTimeToU64(back), k.fileTime);
    }
}

TEST(ClockConversionTest, SystemTimeAndDateAtKnownInstants) {
    for (const auto& k : kKnown) {
        SCOPED_TRACE(k.name);
        // A value no row expects, so a call that reports success without writing is caught.
        DATE date = -1e9;
        ASSERT_TRUE(SystemTimeToVariantTime(&k.time, &date));
        EXPECT_DOUBLE_EQ(date, k.date);

        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(k.date, &st));
        SYSTEMTIME wholeSecond = k.time;
        // The table's DATE stands for the whole second, so the row with 250 ms comes back with
        // none.
        wholeSecond.wMilliseconds = 0;
        EXPECT_TRUE(SameTime(st, wholeSecond));
    }
}

TEST(ClockConversionTest, DateIgnoresMillisecondsButReadsThemBack) {
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&kKnown[7].time, &date));
    EXPECT_DOUBLE_EQ(date, 45'458.0 + 49'530.0 / kDay);

    SYSTEMTIME st{};
    // A quarter of a second is added by hand, since the conversion to DATE dropped it. Doubles
    // near 45,458 lie about 0.6 µs apart, so the 250 ms come back only by rounding to the nearest
    // millisecond.
    ASSERT_TRUE(VariantTimeToSystemTime(date + 0.250 / kDay, &st));
    EXPECT_TRUE(SameTime(st, kKnown[7].time));
}

TEST(ClockConversionTest, DateRoundsToTheNearestMillisecond) {
    struct Case {
        const char* name;
        DATE date;
        SYSTEMTIME expected;
    };
    // Rounding has to happen before the time is split into fields, or 23:59:59.9996 could not
    // carry into the next day. Before the epoch the carry still goes forward: day -1 with that
    // time is 1899-12-29 and becomes midnight of the 30th. For -0.25 the day part is a negative
    // zero, and the time is 06:00 on the epoch day.
    const Case cases[] = {
        {"499.6 ms rounds up", 36'526.0 + 0.4996 / kDay, Make(2000, 1, 1, 0, 0, 0, 500, 6)},
        {"499.4 ms rounds down", 36'526.0 + 0.4994 / kDay, Make(2000, 1, 1, 0, 0, 0, 499, 6)},
        {"last 0.4 ms of a day carry into the next", 36'527.0 - 0.0004 / kDay, Make(2000, 1, 2, 0, 0, 0, 0, 0)},
        {"the same before the DATE epoch", -1.0 - (kDay - 0.0004) / kDay, Make(1899, 12, 30, 0, 0, 0, 0, 6)},
        {"negative zero day is the epoch day", -0.25, Make(1899, 12, 30, 6, 0, 0, 0, 6)},
        {"first day of year 100", -657'434.5, Make(100, 1, 1, 12, 0, 0, 0, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
        EXPECT_TRUE(SameTime(st, c.expected));
    }
}

TEST(ClockConversionTest, RefusesDatesOutsideYears100To9999) {
    // The third value lies 0.1 ms before year 10000 and is refused because it rounds up into it,
    // so the range must hold after rounding as well.
    const double cases[] = {
        -657'435.0,                                   // 0099-12-31
        2'958'466.0,                                  // 10000-01-01
        2'958'466.0 - 0.0001 / kDay,                  // rounds up into year 10000
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
    };
    for (double date : cases) {
        SCOPED_TRACE(date);
        SYSTEMTIME st{};
        EXPECT_FALSE(VariantTimeToSystemTime(date, &st));
    }
    SYSTEMTIME first{};
    // The first midnight accepted, one day after the first value refused above.
    EXPECT_TRUE(VariantTimeToSystemTime(-657'434.0, &first));
    EXPECT_TRUE(SameTime(first, Make(100, 1, 1, 0, 0, 0, 0, 5)));
}

TEST(ClockConversionTest, RefusesFieldsOutOfRange) {
    struct Case {
        const char* name;
        SYSTEMTIME time;
        bool fileTimeOk;
        bool dateOk;
    };
    // A field out of range fails both conversions, while the year limits differ: FILETIME starts
    // at 1601, DATE covers 100 to 9999. The start of 30828 is refused as input, although the
    // largest FILETIME reads back as a day in that year.
    const Case cases[] = {
        {"month 0", Make(2000, 0, 1), false, false},
        {"month 13", Make(2000, 13, 1), false, false},
        {"day 0", Make(2000, 1, 0), false, false},
        {"Feb 29 in 1900", Make(1900, 2, 29), false, false},
        {"Feb 30 in 2000", Make(2000, 2, 30), false, false},
        {"Apr 31", Make(2001, 4, 31), false, false},
        {"hour 24", Make(2000, 1, 1, 24), false, false},
        {"minute 60", Make(2000, 1, 1, 0, 60), false, false},
        {"second 60", Make(2000, 1, 1, 0, 0, 60), false, false},
        {"millisecond 1000", Make(2000, 1, 1, 0, 0, 0, 1000), false, false},
        {"year 1600: DATE only", Make(1600, 12, 31), false, true},
        {"year 99: neither", Make(99, 12, 31), false, false},
        {"year 10000: FILETIME only", Make(10000, 1, 1), true, false},
        {"year 30828: neither", Make(30828, 1, 1), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FILETIME ft{};
        DATE date = 0;
        EXPECT_EQ(SystemTimeToFileTime(&c.time, &ft), c.fileTimeOk ? TRUE : FALSE);
        EXPECT_EQ(SystemTimeToVariantTime(&c.time, &date), c.dateOk ? TRUE : FALSE);
    }
}

TEST(ClockConversionTest, LargestFileTimeAndNegativeOnes) {
    SYSTEMTIME st{};
    // This is 922,337,203,685.4775807 s, and the expected 477 ms show that FILETIME cuts the rest
    // off where DATE rounds. One step more sets the top bit, and the value is refused as negative.
    const FILETIME largest = qy::U64ToFileTime(0x7FFF'FFFF'FFFF'FFFFull);
    ASSERT_TRUE(FileTimeToSystemTime(&largest, &st));
    EXPECT_TRUE(SameTime(st, Make(30828, 9, 14, 2, 48, 5, 477, 4)));
    const FILETIME negative = qy::U64ToFileTime(0x8000'0000'0000'0000ull);
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
}

// Installs fakes for one test and restores the real sources after it.
class ClockSourceTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too. The fakes are locals of the test bodies, so a source left
    // installed would point to a dead object in the next test.
    ~ClockSourceTest() override {
        qy::SetCounterSource(nullptr);
        qy::SetSystemClockSource(nullptr);
    }
};

TEST_F(ClockSourceTest, CounterAndTickCountFollowTheInstalledCounter) {
    struct Case {
        const char* name;
        std::int64_t frequency;
        std::int64_t count;
        DWORD ticks;
    };
    // Ticks are whole milliseconds, cut off: 12,345,678 counts at 10 MHz are 1,234.5678 ms, so
    // 1,234. In the second row 596,591 is half the frequency, which adds 500 ms.
    const Case cases[] = {
        {"10 MHz", 10'000'000, 12'345'678, 1'234},
        {"other frequency, one million seconds and a half", 1'193'182, 1'193'182LL * 1'000'000 + 596'591, 1'000'000'500},
        // count x 1000 would overflow 64 bits; the tick count is 10^13 + 500 ms modulo 2^32
        {"count too large to scale naively", 1'193'182, 1'193'182LL * 10'000'000'000 + 596'591,
         static_cast<DWORD>((10'000'000'000'000ULL + 500) % (1ULL << 32))},
        {"tick count wraps after 2^32 ms", 1'000, (1LL << 32) + 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qy::FakeCounter counter(c.frequency, c.count);
        qy::SetCounterSource(&counter);
        std::int64_t value = 0;
        std::int64_t frequency = 0;
        ASSERT_TRUE(QueryPerformanceCounter(&value));
        ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
        EXPECT_EQ(value, c.count);
        EXPECT_EQ(frequency, c.frequency);
        EXPECT_EQ(GetTickCount(), c.ticks);
        // As many counts as the frequency are one second, whatever the frequency is.
        counter.Advance(c.frequency);
        EXPECT_EQ(GetTickCount(), c.ticks + 1000);
        // Taken out before the fake goes out of scope at the end of this pass.
        qy::SetCounterSource(nullptr);
    }
}

TEST_F(ClockSourceTest, CounterKeepsAdvancingWhenTheWallClockIsSetBack) {
    qy::FakeSystemClock wall(kKnown[7].fileTime);
    qy::SetSystemClockSource(&wall);
    std::int64_t frequency = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // No counter is faked in this test, so this is the frequency of the real source.
    EXPECT_EQ(frequency, 10'000'000);

    std::int64_t before = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_TRUE(SameTime(st, kKnown[7].time));

    wall.Set(kKnown[7].fileTime - 3'600ull * 10'000'000);  // one hour back
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(qy::FileTimeToU64(now), kKnown[7].fileTime - 3'600ull * 10'000'000);
    std::int64_t after = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // Equality is allowed, as both reads may fall on the same count.
    EXPECT_GE(after, before);
}

TEST_F(ClockSourceTest, RealWallClockIsNearTheUnixClock) {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    // Takes the FILETIME of the Unix epoch off and turns 100 ns steps into whole seconds.
    const auto unixSeconds = static_cast<std::int64_t>((qy::FileTimeToU64(ft) - kKnown[5].fileTime) / 10'000'000);
    // The two clocks are read one after the other and cut to seconds, so a second may turn in
    // between.
    EXPECT_NEAR(static_cast<double>(unixSeconds), static_cast<double>(std::time(nullptr)), 2.0);
}

}  // namespace
