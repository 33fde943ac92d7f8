/*
 * Turns raw performance-counter readings into wall-clock time and works out due times on a fixed
 * grid. InitTimeBase publishes a frequency, a tick rate and a matching pair of counter reading and
 * system time; the conversions measure a stamp's distance from that pair. GetDate goes through
 * GetSystemTime, GetFileTime and GetMicroseconds in turn, so they share one rounding step.
 */
#include "framework/base/time_base.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "framework/base/due_time.h"
#include "platform/win32/clock.h"

namespace qy {
namespace {

// Written only by InitTimeBase (exclusive server-state hold), read by every converting thread.
std::atomic<std::int64_t> frequency{10'000'000};
std::atomic<std::int64_t> ticksPerMillisecond{10'000};
std::atomic<std::int64_t> startCount{0};
std::atomic<std::uint64_t> baseMicroseconds{0};

}  // namespace

void InitTimeBase() {
    std::int64_t freq = 0;
    QueryPerformanceFrequency(&freq);
    std::int64_t now = 0;
    QueryPerformanceCounter(&now);
    FILETIME systemTime{};
    GetSystemTimeAsFileTime(&systemTime);

    // GetMicroseconds divides by this value, so it must never be 0.
    frequency.store(freq > 0 ? freq : 1);
    // A frequency of 3,579,545 gives 3,580 ticks; one below 500 rounds to 0, which is why
    // DueResolution has a floor of 1.
    ticksPerMillisecond.store(std::llround(static_cast<double>(freq) * 0.001));
    startCount.store(now);
    baseMicroseconds.store(FileTimeToU64(systemTime) / 10);
}

std::int64_t TicksPerMillisecond() noexcept { return ticksPerMillisecond.load(std::memory_order_relaxed); }
std::int64_t CounterFrequency() noexcept { return frequency.load(std::memory_order_relaxed); }

std::int64_t DueResolution() noexcept { return std::max<std::int64_t>(TicksPerMillisecond(), 1); }

// Returns the first multiple of period beyond started plus a small margin, so a grid point that is
// almost reached is skipped. With a margin of 10,000 and a period of 100,000, a start of 185,000
// gives 200,000, but 195,000 gives 300,000.
std::int64_t NextDueOnGrid(std::int64_t started, std::int64_t period) noexcept {
    if (period <= 0) {
        return started;
    }
    // Floor division, so a counter below 0 (a test's clock) keeps the same grid.
    const std::int64_t shifted = started + std::min(DueResolution(), period / 2);
    std::int64_t multiple = shifted / period;
    // Integer division truncates toward zero: -5 / 10 is 0, and this step makes it -1.
    if (shifted % period != 0 && shifted < 0) {
        --multiple;
    }
    return (multiple + 1) * period;
}

CTimeStamp CTimeStamp::Now() noexcept {
    std::int64_t count = 0;
    QueryPerformanceCounter(&count);
    return CTimeStamp(count);
}

std::uint64_t CTimeStamp::GetMicroseconds() const noexcept {
    // Negative for a stamp taken before the time base, which then converts to an earlier time.
    const std::int64_t elapsed = count_ - startCount.load(std::memory_order_relaxed);
    const long double micro = static_cast<long double>(elapsed) / frequency.load(std::memory_order_relaxed) * 1'000'000.0L;
    // llroundl rounds half away from zero; unsigned addition wraps like the signed sum would.
    return baseMicroseconds.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(std::llroundl(micro));
}

FILETIME CTimeStamp::GetFileTime() const noexcept { return U64ToFileTime(GetMicroseconds() * 10); }

SYSTEMTIME CTimeStamp::GetSystemTime() const noexcept {
    const FILETIME fileTime = GetFileTime();
    SYSTEMTIME systemTime{};
    FileTimeToSystemTime(&fileTime, &systemTime);
    return systemTime;
}

DATE CTimeStamp::GetDate() const noexcept {
    const SYSTEMTIME systemTime = GetSystemTime();
    DATE date = 0.0;
    SystemTimeToVariantTime(&systemTime, &date);
    // SystemTimeToVariantTime ignores wMilliseconds, so they are added as a fraction of a day.
    return date + systemTime.wMilliseconds / 86'400'000.0;
}

}  // namespace qy
