/*
 * Reads time from two replaceable sources and converts between the three time formats with
 * calendar arithmetic from std::chrono. The counter and tick calls go through gCounter, the system
 * time calls through gSystemClock. Both are process-wide atomic pointers that always hold a
 * source, since null is turned into the built-in one. The conversions share one path: ValidFields
 * guards input fields, CivilDay and SecondOfDay split them into a day and a time, and
 * MakeSystemTime builds them back. A refused conversion returns FALSE and leaves its output
 * untouched.
 */
#include "platform/win32/clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>

namespace qy {
namespace {

constexpr std::int64_t kCounterFrequency = 10'000'000;  // 100-ns ticks, the FILETIME unit
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr double kMillisecondsPerDay = 86'400'000.0;

using std::chrono::days;
using std::chrono::sys_days;

// 1601-01-01 and 1899-12-30, the epochs of FILETIME and of the OLE DATE, as days of the civil calendar.
constexpr sys_days kFileTimeEpoch = std::chrono::year{1601} / 1 / 1;
constexpr sys_days kDateEpoch = std::chrono::year{1899} / 12 / 30;
// The FILETIME of the Unix epoch (1970-01-01), for the real wall clock.
constexpr std::uint64_t kUnixEpochFileTime = 116'444'736'000'000'000ull;

class MonotonicCounter : public CounterSource {
public:
    std::int64_t Now() override {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        // The seconds are widened to 64 bits before the multiplication, and the division drops
        // what is below one tick: 2 s and 345 ns give 20,000,003.
        return static_cast<std::int64_t>(ts.tv_sec) * kCounterFrequency + ts.tv_nsec / 100;
    }
    std::int64_t Frequency() override { return kCounterFrequency; }
};

class RealSystemClock : public SystemClockSource {
public:
    std::uint64_t NowFileTime() override {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return kUnixEpochFileTime + static_cast<std::uint64_t>(ts.tv_sec) * kTicksPerSecond +
               static_cast<std::uint64_t>(ts.tv_nsec / 100);
    }
};

MonotonicCounter gMonotonicCounter;
RealSystemClock gRealSystemClock;
std::atomic<CounterSource*> gCounter{&gMonotonicCounter};
std::atomic<SystemClockSource*> gSystemClock{&gRealSystemClock};

// The reference is used after the load, so a source that has been replaced must stay alive until
// calls already under way have finished.
CounterSource& Counter() { return *gCounter.load(std::memory_order_acquire); }
SystemClockSource& SystemClock() { return *gSystemClock.load(std::memory_order_acquire); }

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    // The month must be 1 to 12, since it indexes the table directly.
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Year, month, day and time of day are valid (the year range is the caller's).
bool ValidFields(const SYSTEMTIME& st) {
    // The order matters: the month is checked before DaysInMonth uses it as an index. wDayOfWeek
    // is not looked at, so a wrong weekday does not make the fields invalid.
    return st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth) &&
           st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

sys_days CivilDay(const SYSTEMTIME& st) {
    return std::chrono::year{st.wYear} / std::chrono::month{st.wMonth} / std::chrono::day{st.wDay};
}

// From 0 to 86,399 for valid fields. Milliseconds are left out, and SystemTimeToFileTime adds them
// itself.
std::int64_t SecondOfDay(const SYSTEMTIME& st) {
    return std::int64_t{st.wHour} * 3600 + std::int64_t{st.wMinute} * 60 + st.wSecond;
}

// Fills the calendar fields of a day and a time of day in milliseconds (below one day).
SYSTEMTIME MakeSystemTime(sys_days day, std::int64_t msOfDay) {
    const std::chrono::year_month_day ymd{day};
    const std::chrono::weekday wd{day};
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(static_cast<int>(ymd.year()));
    st.wMonth = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
    st.wDay = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
    // c_encoding counts from Sunday as 0, the same numbering wDayOfWeek uses.
    st.wDayOfWeek = static_cast<WORD>(wd.c_encoding());
    // Each field is divided down and then reduced by the next larger unit: 45,296,789 ms gives
    // 12:34:56.789. The hour needs no remainder because msOfDay is below one day.
    st.wHour = static_cast<WORD>(msOfDay / 3'600'000);
    st.wMinute = static_cast<WORD>(msOfDay / 60'000 % 60);
    st.wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
    return st;
}

constexpr std::uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;  // larger values are refused as negative
constexpr int kMinDateYear = 100;
constexpr int kMaxDateYear = 9999;

}  // namespace

void SetCounterSource(CounterSource* source) {
    // The pointer is stored without taking ownership. Release here pairs with the acquire in
    // Counter(), so a thread that sees the new source also sees it fully constructed.
    gCounter.store(source != nullptr ? source : &gMonotonicCounter, std::memory_order_release);
}

void SetSystemClockSource(SystemClockSource* source) {
    gSystemClock.store(source != nullptr ? source : &gRealSystemClock, std::memory_order_release);
}

// atomic_ref makes each access to the plain member atomic, so one thread can move the counter
// while another reads it. Advance is a single fetch_add, so concurrent advances are not lost.
std::int64_t FakeCounter::Now() { return std::atomic_ref<std::int64_t>(now_).load(); }
void FakeCounter::Set(std::int64_t value) { std::atomic_ref<std::int64_t>(now_).store(value); }
void FakeCounter::Advance(std::int64_t ticks) { std::atomic_ref<std::int64_t>(now_).fetch_add(ticks); }

std::uint64_t FakeSystemClock::NowFileTime() { return std::atomic_ref<std::uint64_t>(now_).load(); }
void FakeSystemClock::Set(std::uint64_t fileTime) { std::atomic_ref<std::uint64_t>(now_).store(fileTime); }

}  // namespace qy

BOOL QueryPerformanceCounter(std::int64_t* count) {
    if (count == nullptr) return FALSE;
    *count = qy::Counter().Now();
    return TRUE;
}

// The source is looked up anew on each call, so a count and a frequency belong together only if
// the source was not replaced between the two calls.
BOOL QueryPerformanceFrequency(std::int64_t* frequency) {
    if (frequency == nullptr) return FALSE;
    *frequency = qy::Counter().Frequency();
    return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* fileTime) {
    if (fileTime != nullptr) *fileTime = qy::U64ToFileTime(qy::SystemClock().NowFileTime());
}

void GetSystemTime(SYSTEMTIME* systemTime) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // A null systemTime is refused in this call, so nothing is written.
    FileTimeToSystemTime(&now, systemTime);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    if (fileTime == nullptr || systemTime == nullptr) return FALSE;
    const std::uint64_t ticks = qy::FileTimeToU64(*fileTime);
    if (ticks > qy::kMaxFileTime) return FALSE;
    const std::uint64_t ticksPerDay = qy::kTicksPerSecond * qy::kSecondsPerDay;
    // Whole days since 1601 select the date and the remainder the time: 116,444,736,000,000,000
    // ticks are exactly 134,774 days, which is 1970-01-01 00:00.
    const auto day = qy::kFileTimeEpoch + qy::days{static_cast<std::int64_t>(ticks / ticksPerDay)};
    // Ticks below a millisecond are cut off, not rounded, so the time never moves forward into the
    // next day.
    const auto msOfDay = static_cast<std::int64_t>(ticks % ticksPerDay / qy::kTicksPerMillisecond);
    *systemTime = qy::MakeSystemTime(day, msOfDay);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
    if (systemTime == nullptr || fileTime == nullptr) return FALSE;
    // 30827 is the last year whose days all fit below the largest accepted FILETIME.
    if (systemTime->wYear < 1601 || systemTime->wYear > 30827 || !qy::ValidFields(*systemTime)) return FALSE;
    // The year check above keeps this difference from being negative, which the unsigned cast
    // relies on.
    const auto dayNumber = static_cast<std::uint64_t>((qy::CivilDay(*systemTime) - qy::kFileTimeEpoch).count());
    const auto seconds = dayNumber * qy::kSecondsPerDay + static_cast<std::uint64_t>(qy::SecondOfDay(*systemTime));
    *fileTime = qy::U64ToFileTime(seconds * qy::kTicksPerSecond + systemTime->wMilliseconds * qy::kTicksPerMillisecond);
    return TRUE;
}

BOOL SystemTimeToVariantTime(const SYSTEMTIME* systemTime, DATE* date) {
    if (systemTime == nullptr || date == nullptr) return FALSE;
    if (systemTime->wYear < qy::kMinDateYear || systemTime->wYear > qy::kMaxDateYear || !qy::ValidFields(*systemTime))
        return FALSE;
    // The epoch itself is day 0 and takes the forward branch below, so noon on 1899-12-30 is 0.5
    // and noon on 1900-01-01 is 2.5.
    const auto dayNumber = static_cast<double>((qy::CivilDay(*systemTime) - qy::kDateEpoch).count());
    const double timeOfDay = static_cast<double>(qy::SecondOfDay(*systemTime)) / qy::kSecondsPerDay;
    // Before the epoch the integer part counts days backwards while the fraction still runs forwards
    // through the day: 1899-12-29 06:00 is -1.25.
    *date = dayNumber < 0 ? dayNumber - timeOfDay : dayNumber + timeOfDay;
    return TRUE;
}

BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* systemTime) {
    if (systemTime == nullptr || !std::isfinite(date)) return FALSE;
    // The day before 0100-01-01 and the day after 9999-12-31: every value strictly between is in range.
    constexpr double kDayBeforeFirst = -657'435.0;
    // The bounds are exclusive because the fraction runs away from zero: -657,434.75 is still
    // 18:00 on 0100-01-01.
    constexpr double kDayAfterLast = 2'958'466.0;
    if (date <= kDayBeforeFirst || date >= kDayAfterLast) return FALSE;
    const double whole = std::trunc(date);
    // The sign belongs to the day only, so -1.25 gives day -1 and 21,600,000 ms, 06:00 on
    // 1899-12-29. Values between -1 and 0 truncate to day 0, so -0.25 reads the same as 0.25.
    // Rounding absorbs the small error of a binary fraction, which truncation could turn into a
    // lost millisecond.
    auto msOfDay = static_cast<std::int64_t>(std::llround(std::fabs(date - whole) * qy::kMillisecondsPerDay));
    auto day = qy::kDateEpoch + qy::days{static_cast<std::int64_t>(whole)};
    if (msOfDay >= static_cast<std::int64_t>(qy::kMillisecondsPerDay)) {
        // Rounded up to midnight: that is the start of the following calendar day, whatever the sign.
        msOfDay -= static_cast<std::int64_t>(qy::kMillisecondsPerDay);
        day += qy::days{1};
    }
    const std::chrono::year_month_day ymd{day};
    // Checked again after rounding: a value just under the upper bound can be carried to midnight
    // of 10000-01-01.
    if (static_cast<int>(ymd.year()) > qy::kMaxDateYear) return FALSE;
    *systemTime = qy::MakeSystemTime(day, msOfDay);
    return TRUE;
}

DWORD GetTickCount() {
    // One reference serves both calls, so the reading and the frequency come from the same source
    // even if another is installed meanwhile.
    auto& counter = qy::Counter();
    const std::int64_t now = counter.Now();
    const std::int64_t frequency = counter.Frequency();
    // An installed source may report zero, which would otherwise be a division by zero below.
    if (frequency <= 0) return 0;
    // Split so the multiplication cannot overflow; the count wraps every 49.7 days as it always has.
    const std::int64_t ms = now / frequency * 1000 + now % frequency * 1000 / frequency;
    // Narrowing keeps the low 32 bits, which is the wrap. At 10 MHz a reading of 25,005,000 gives
    // 2000 + 500 = 2500 ms.
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
}
