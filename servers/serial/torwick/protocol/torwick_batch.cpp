/*
 * Decides whether another item's units may join a merged read, and finds where a member's bytes
 * lie in the result.
 */
#include "servers/serial/torwick/protocol/torwick_batch.h"

namespace qy::torwick {

bool WidenSpan(UnitSpan& span, UnitSpan member) noexcept {
    const int s = member.start;
    const int e = member.end;
    if (e > span.end && s < span.start) {
        if (e - s > kMaxSpanUnits) return false;
        span = member;
    } else if (e > span.end) {
        // With span 0-99, member 90-119 overlaps by 9 and joins; member 70-119 overlaps by 29 and
        // is refused, leaving span unchanged.
        if (span.end - s > kMaxOverlapUnits || e - span.start > kMaxSpanUnits) return false;
        span.end = e;
    } else if (s < span.start) {
        if (e - span.start > kMaxOverlapUnits || span.end - s > kMaxSpanUnits) return false;
        span.start = s;
    }
    return true;
}

std::optional<DWORD> MemberOffset(WORD batchStart, WORD memberStart) noexcept {
    if (memberStart < batchStart) {
        return std::nullopt;
    }
    return (DWORD{memberStart} - batchStart) / 2;
}

}  // namespace qy::torwick
