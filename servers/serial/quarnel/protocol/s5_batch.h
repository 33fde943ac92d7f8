#pragma once
// How due advises of one S5 device merge into one read: the range of address units the read covers, how it
// grows as advises join it, and where each member's bytes lie in what was read. Pure functions: thread-safe.
//
// An advise may join when its area and format are the first one's (and, in a data block, its block: start
// addresses are block x 256 + word, so DB5DW254 and DB6DW0 are neighbours by number only) and its units
// line up with the range: growing the range at its end by a multiple of the area's unit size, its elements
// on the range's element grid, and the range no longer than the limit. Gaps between members are read along.
#include <cstdint>

#include "platform/win32/types.h"

namespace qy::s5 {

// Address units [start, end).
struct UnitRange {
    long start = 0;
    long end = 0;

    friend bool operator==(const UnitRange&, const UnitRange&) = default;
};

// An advise that may join: its first unit, its units, its element count, and its area's unit size in bytes.
struct BatchCandidate {
    long start = 0;
    long units = 0;
    long elements = 0;
    long unitSize = 0;
};

// The limit of a range in units: MaxTransfer (at most 128 bytes) over the first item's unit size.
long BatchLimit(int maxTransfer, DWORD unitSize) noexcept;

// Whether the candidate may join a read over range within limit units; when it may, range grows to cover it.
bool JoinRange(UnitRange& range, const BatchCandidate& candidate, long limit) noexcept;

// The first byte of a member that starts at memberStart in a read from batchStart, the areas' unit size
// apart (the unit size of the batch's area under the device's procedure). Nothing when the member starts
// before the read.
bool MemberOffset(std::uint16_t batchStart, std::uint16_t memberStart, DWORD unitSize, DWORD& offset) noexcept;

}  // namespace qy::s5
