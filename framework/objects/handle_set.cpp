#include "framework/objects/handle_set.h"

#include <cstdint>
#include <iterator>

namespace qy {

CSet::CSet(DWORD low, DWORD high) {
    if (low <= high) {
        ranges_.emplace(low, high);
    }
}

DWORD CSet::Allocate() {
    if (ranges_.empty()) {
        return 0;
    }
    auto first = ranges_.begin();
    DWORD n = first->first;
    DWORD high = first->second;
    ranges_.erase(first);
    if (n != high) {
        ranges_.emplace(n + 1, high);
    }
    return n;
}

void CSet::Release(DWORD n) {
    // 64-bit arithmetic: n + 1 and low - 1 must not wrap at the ends of the number space.
    const std::uint64_t wide = n;
    // The first range whose high bound is at least n, and the range before it.
    auto next = ranges_.upper_bound(n);
    if (next != ranges_.begin() && std::prev(next)->second >= n) {
        --next;
    }
    auto before = next != ranges_.begin() ? std::prev(next) : ranges_.end();

    if (before != ranges_.end() && wide == std::uint64_t{before->second} + 1) {
        before->second = n;
        if (next != ranges_.end() && std::uint64_t{next->first} == wide + 1) {
            before->second = next->second;
            ranges_.erase(next);
        }
        return;
    }
    if (next != ranges_.end() && wide + 1 >= next->first) {
        if (std::uint64_t{next->first} == wide + 1) {
            DWORD high = next->second;
            ranges_.erase(next);
            ranges_.emplace(n, high);
        }
        return;  // n is already in that range
    }
    ranges_.emplace(n, n);
}

std::vector<CSet::Range> CSet::Ranges() const {
    std::vector<Range> out;
    out.reserve(ranges_.size());
    for (const auto& [low, high] : ranges_) {
        out.push_back(Range{low, high});
    }
    return out;
}

}  // namespace qy
