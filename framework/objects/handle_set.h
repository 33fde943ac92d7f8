#pragma once
// CSet: a set of DWORD numbers kept as ranges {low, high} (inclusive), ascending, disjoint and never
// adjacent (touching ranges are merged). The object manager keeps its free handle numbers in two of them.
// Not thread-safe: the manager's lock guards its sets.
#include <map>
#include <vector>

#include "platform/win32/types.h"

namespace qy {

class CSet {
public:
    struct Range {
        DWORD low;
        DWORD high;
        bool operator==(const Range&) const = default;
    };

    CSet() = default;                // empty
    CSet(DWORD low, DWORD high);     // every number of [low, high]; empty when low > high

    // Removes and returns the lowest number; 0 when the set is empty.
    DWORD Allocate();
    // Puts n back, merging with the ranges it touches; a number already in the set changes nothing.
    void Release(DWORD n);

    bool IsEmpty() const { return ranges_.empty(); }
    std::vector<Range> Ranges() const;

private:
    std::map<DWORD, DWORD> ranges_;  // low -> high
};

}  // namespace qy
