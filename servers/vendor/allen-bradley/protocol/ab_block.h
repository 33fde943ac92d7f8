#pragma once
// The block a grouped read of advises covers: may it be widened to take in one more item? Pure function.
#include <cstdint>

#include "platform/win32/types.h"

namespace qy::ab {

// A block of count elements from first, of elementBytes each, within the device's limits (bytes).
struct Block {
    LONG first = 0;
    DWORD count = 0;
    bool operator==(const Block&) const = default;
};

// Whether limits of these sizes let elements of elementBytes be grouped at all: a block must hold more than
// one element (a block limit of size / e - 1 elements), so a block size below two elements, or an element
// without a size, never groups.
bool GroupsElements(DWORD maxBlockBytes, DWORD elementBytes);

// Widens block to cover the item of count n at element p when the device's limits allow: an item that
// covers the whole block replaces it; else the gap between them (an overlap is a gap of 0) must be at most
// maxGapBytes / e elements and the widened block at most maxBlockBytes / e - 1 elements. False, block
// unchanged, otherwise (and whenever GroupsElements says no).
bool ExtendBlock(DWORD elementBytes, DWORD maxBlockBytes, DWORD maxGapBytes, LONG p, DWORD n, Block& block);

}  // namespace qy::ab
