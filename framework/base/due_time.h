#pragma once
// When a task is due, by one measure for the worker's scheduler and for the units that gather due tasks
// into a batch, and where a repeating task's next cycle falls. Counter ticks of the time base
// (time_base.h).
#include <cstdint>

namespace qy {

// The schedule's resolution, one millisecond in counter ticks (at least 1): the worker's scheduler sleeps in
// whole milliseconds and hands out a task due within it, and a unit that gathers due tasks into a batch
// measures by the same, so every task due at the instant the worker serves is served by that transfer.
std::int64_t DueResolution() noexcept;
// A task whose time to due (counter ticks) is this is due now: below DueResolution.
inline bool IsDue(std::int64_t timeToDue) noexcept { return timeToDue < DueResolution(); }

// The next due time of a repeating task of period ticks whose cycle started at started: the first multiple
// of period (counted from counter 0) after started, where a start at most DueResolution (or half a period,
// when that is less) before a multiple counts as on it: the scheduler serves that early. Every task of one
// period is due at the same instants, whenever it was made and however late a cycle began, so tasks made
// together stay together and a task that ran late catches up instead of drifting; no interval is longer
// than period plus that slack, and a cycle that overran its period is due at once. A period of 0 or less:
// started.
std::int64_t NextDueOnGrid(std::int64_t started, std::int64_t period) noexcept;

}  // namespace qy
