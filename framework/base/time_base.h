#pragma once
// The time base and CTimeStamp. Every step of every task is stamped with one raw reading of the performance
// counter (cheap enough for the workers to stamp everything); a stamp becomes wall-clock time only when it
// is reported, relative to the time base taken at initialisation:
//     microseconds since 1601 = base time + round((stamp - start count) / frequency x 1,000,000)
// so times advance with the counter even when the system clock is set back, and follow the clock again
// after the next initialisation. All times are UTC. The counter and the system time come from the
// platform's injectable sources (platform/win32/clock.h).
//
// Threads: InitTimeBase writes the base under the exclusive server-state hold; conversions run on any
// thread at the same time and read it atomically.
#include <compare>
#include <cstdint>

#include "platform/win32/types.h"

namespace qy {

// Takes the time base: the counter's frequency and reading, and the system time. Cannot fail.
void InitTimeBase();

// round(frequency x 0.001): turns milliseconds into counter ticks for Wait, WaitForGroup and advise rates.
std::int64_t TicksPerMillisecond() noexcept;
std::int64_t CounterFrequency() noexcept;

class CTimeStamp {
public:
    CTimeStamp() = default;  // 0: not stamped
    explicit CTimeStamp(std::int64_t count) : count_(count) {}

    // The counter now.
    static CTimeStamp Now() noexcept;
    void Stamp() noexcept { *this = Now(); }
    void Clear() noexcept { count_ = 0; }

    std::int64_t Count() const noexcept { return count_; }
    bool IsSet() const noexcept { return count_ != 0; }

    // Microseconds since 1601-01-01 UTC, rounded half away from zero.
    std::uint64_t GetMicroseconds() const noexcept;
    // 100-ns units since 1601 (microseconds x 10).
    FILETIME GetFileTime() const noexcept;
    SYSTEMTIME GetSystemTime() const noexcept;
    // OLE Automation date: the whole second of the SYSTEMTIME plus its milliseconds / 86,400,000. The time
    // handed to completion callbacks.
    DATE GetDate() const noexcept;

    auto operator<=>(const CTimeStamp&) const = default;

private:
    std::int64_t count_ = 0;
};

}  // namespace qy
