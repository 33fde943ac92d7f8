/*
 * Decides, counting in elements rather than bytes, whether an item may join a block, and changes
 * the block only on success.
 */
#include "servers/vendor/allen-bradley/protocol/ab_block.h"

#include <algorithm>

namespace qy::ab {

bool GroupsElements(DWORD maxBlockBytes, DWORD elementBytes) {
    return elementBytes != 0 && maxBlockBytes / elementBytes >= 2;
}

bool ExtendBlock(DWORD elementBytes, DWORD maxBlockBytes, DWORD maxGapBytes, LONG p, DWORD n, Block& block) {
    if (!GroupsElements(maxBlockBytes, elementBytes) || p < 0 || n == 0) return false;
    // Signed 64-bit arithmetic: an item overlapping either end of the block has a gap of 0, not a wrapped one.
    const std::int64_t blockLimit = maxBlockBytes / elementBytes - 1;
    // With 64-byte blocks, 8-byte gaps and 2-byte elements the limits are 31 and 4: block {0, 10}
    // takes 2 elements at 14 and becomes {0, 16}, but refuses them at 15.
    const std::int64_t gapLimit = maxGapBytes / elementBytes;
    const std::int64_t first = block.first;
    const std::int64_t end = first + block.count;
    const std::int64_t start = p;
    const std::int64_t itemEnd = start + n;
    if (itemEnd > end) {
        // Past both ends no limit is tested, so one large item may exceed blockLimit.
        if (start < first) {
            block = {p, n};
            return true;
        }
        const std::int64_t gap = std::max<std::int64_t>(0, start - end);
        if (gap > gapLimit || itemEnd - first > blockLimit) return false;
        block.count = static_cast<DWORD>(itemEnd - first);
        return true;
    }
    // Wholly inside: nothing to widen.
    if (start >= first) return true;
    const std::int64_t gap = std::max<std::int64_t>(0, first - itemEnd);
    if (gap > gapLimit || end - start > blockLimit) return false;
    block = {p, static_cast<DWORD>(end - start)};
    return true;
}

}  // namespace qy::ab
