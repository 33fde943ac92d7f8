#pragma once
// Time facilities: the 10 MHz performance counter, the system time as FILETIME, and conversions between
// FILETIME, SYSTEMTIME and OLE Automation DATE. Both clocks are injectable so tests can fix exact figures.
#include <cstdint>

#include "platform/win32/types.h"

namespace qy {

// Source of performance-counter readings. The default reads the monotonic clock at 10 MHz, so the
// counter keeps advancing when the wall clock is set back.
class CounterSource {
public:
    virtual ~CounterSource() = default;
    virtual std::int64_t Now() = 0;
    virtual std::int64_t Frequency() = 0;
};

// Source of the system (wall-clock) time, as 100-ns units since 1601-01-01 UTC.
class SystemClockSource {
public:
    virtual ~SystemClockSource() = default;
    virtual std::uint64_t NowFileTime() = 0;
};

// Replace the process-wide sources (nullptr restores the real clocks). Install before threads read them.
void SetCounterSource(CounterSource* source);
void SetSystemClockSource(SystemClockSource* source);

// A hand-driven counter and wall clock for tests.
class FakeCounter : public CounterSource {
public:
    explicit FakeCounter(std::int64_t frequency = 10'000'000, std::int64_t start = 0) : frequency_(frequency), now_(start) {}
    std::int64_t Now() override;
    std::int64_t Frequency() override { return frequency_; }
    void Set(std::int64_t value);
    void Advance(std::int64_t ticks);

private:
    std::int64_t frequency_;
    std::int64_t now_;  // guarded by an atomic store/load in the implementation
};

class FakeSystemClock : public SystemClockSource {
public:
    explicit FakeSystemClock(std::uint64_t fileTime = 0) : now_(fileTime) {}
    std::uint64_t NowFileTime() override;
    void Set(std::uint64_t fileTime);

private:
    std::uint64_t now_;
};

constexpr std::uint64_t FileTimeToU64(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
constexpr FILETIME U64ToFileTime(std::uint64_t v) {
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

}  // namespace qy

// The calls by their familiar names.
BOOL QueryPerformanceCounter(std::int64_t* count);
BOOL QueryPerformanceFrequency(std::int64_t* frequency);
void GetSystemTimeAsFileTime(FILETIME* fileTime);
void GetSystemTime(SYSTEMTIME* systemTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// Whole seconds of the SYSTEMTIME as an OLE DATE (milliseconds ignored, as the class library's date type
// does); FALSE for a field out of range.
BOOL SystemTimeToVariantTime(const SYSTEMTIME* systemTime, DATE* date);
// The nearest millisecond of an OLE DATE; FALSE outside years 100 to 9999.
BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* systemTime);
DWORD GetTickCount();
