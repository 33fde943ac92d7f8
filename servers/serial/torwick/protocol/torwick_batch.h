#pragma once
// The layout of a merged read: one byte read over the units of several due advises of one device. How the
// span grows as advises join it, and where each member's bytes lie in the read. Pure functions: thread-safe.
//
// A span never covers more than 255 units beyond its start (so one read moves at most 128 bytes), and an
// advise that extends the span on one side may overlap it there by at most 24 units (an advise that does
// not overlap always passes that test). The areas and types of the members are not compared: a span that
// crosses from one window into another is refused later, when its byte item is made.
#include <optional>

#include "platform/win32/types.h"

namespace qy::torwick {

inline constexpr int kMaxSpanUnits = 255;
inline constexpr int kMaxOverlapUnits = 24;

// Units start to end, inclusive.
struct UnitSpan {
    int start = 0;
    int end = 0;

    friend bool operator==(const UnitSpan&, const UnitSpan&) = default;
};

// Whether an advise over member may join a read over span; when it may, span grows to cover it.
bool WidenSpan(UnitSpan& span, UnitSpan member) noexcept;

// The bytes of a read over span.
constexpr DWORD SpanBytes(UnitSpan span) noexcept { return static_cast<DWORD>(span.end - span.start + 1) / 2; }

// Where a member starting at memberStart lies in the bytes of a read from batchStart: its first byte.
// Nothing when the member starts before the read.
std::optional<DWORD> MemberOffset(WORD batchStart, WORD memberStart) noexcept;

}  // namespace qy::torwick
