/*
 * Plain integer arithmetic decides whether a read can widen to take in another advise. BatchLimit
 * gives the ceiling in units, JoinRange tests a candidate against it and changes the range only
 * when it accepts, and MemberOffset later turns a member's start into its byte position in the
 * data read.
 */
#include "servers/serial/quarnel/protocol/s5_batch.h"

#include <algorithm>

#include "servers/serial/quarnel/protocol/s5_device_settings.h"

namespace qy::s5 {
namespace {

bool MultipleOf(long value, long of) noexcept { return of > 0 && value % of == 0; }

}  // namespace

long BatchLimit(int maxTransfer, DWORD unitSize) noexcept {
    if (unitSize == 0) return 0;
    return std::min(maxTransfer, kLargestBatchBytes) / static_cast<long>(unitSize);
}

bool JoinRange(UnitRange& range, const BatchCandidate& candidate, long limit) noexcept {
    if (candidate.elements <= 0 || candidate.units <= 0) return false;
    const long s = candidate.start;
    const long u = candidate.units;
    // Integer division: fewer units than elements gives stride 0, which MultipleOf refuses, so
    // such a candidate never joins.
    const long stride = u / candidate.elements;  // units per element
    if (s + u > range.end) {
        if (!MultipleOf(s + u - range.end, candidate.unitSize)) return false;
        if (s < range.start) {
            if (!MultipleOf(range.start - s, stride) || u > limit) return false;
            range = {s, s + u};
            return true;
        }
        if (!MultipleOf(s - range.start, stride) || s + u - range.start > limit) return false;
        range.end = s + u;
        return true;
    }
    // The candidate ends inside the range, so its end must meet the grid too: range 0-10, s 4, u
    // 4, stride 2 leaves 2, which fits.
    if (!MultipleOf(range.end - s - u, stride)) return false;
    if (s < range.start) {
        if (!MultipleOf(range.start - s, stride) || range.end - s > limit) return false;
        range.start = s;
        return true;
    }
    return MultipleOf(s - range.start, stride);
}

bool MemberOffset(std::uint16_t batchStart, std::uint16_t memberStart, DWORD unitSize, DWORD& offset) noexcept {
    if (memberStart < batchStart) return false;
    offset = static_cast<DWORD>(memberStart - batchStart) * unitSize;
    return true;
}

}  // namespace qy::s5
