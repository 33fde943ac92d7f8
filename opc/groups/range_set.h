#pragma once
// A set of unsigned values kept as disjoint, ascending, non-adjacent ranges [low, high] (touching ranges
// are merged), so that a set of four thousand million ids costs one range until ids are given back, and
// ids given back in a run cost one range. Every operation is O(log n) in the number of ranges. Not
// thread-safe: its owner locks.
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace qy::opc {

template <typename T>
class CRangeSet {
public:
    struct Range {
        T low;
        T high;
        bool operator==(const Range&) const = default;
    };

    CRangeSet() = default;
    CRangeSet(T low, T high) { ranges_.emplace(low, high); }

    bool Empty() const { return ranges_.empty(); }
    std::size_t RangeCount() const { return ranges_.size(); }
    std::vector<Range> Ranges() const {
        std::vector<Range> out;
        out.reserve(ranges_.size());
        for (const auto& [low, high] : ranges_) out.push_back({low, high});
        return out;
    }

    // The lowest value, removed from the set; 0 when the set is empty.
    T TakeLowest() {
        if (ranges_.empty()) return T{0};
        const T value = ranges_.begin()->first;
        Remove(value);
        return value;
    }

    void Remove(T v) {
        const auto it = Holding(v);
        if (it == ranges_.end()) return;
        const T low = it->first;
        const T high = it->second;
        if (v == low) {
            if (low == high) {
                ranges_.erase(it);
            } else {
                Rekey(it, static_cast<T>(v + 1));
            }
        } else {
            it->second = static_cast<T>(v - 1);
            if (v != high) ranges_.emplace(static_cast<T>(v + 1), high);
        }
    }

    void Insert(T v) {
        auto next = ranges_.upper_bound(v);  // the first range starting above v
        if (next != ranges_.begin()) {
            const auto before = std::prev(next);
            if (before->second >= v) return;  // already held
            if (before->second + 1 == v) {    // extends the range below (no overflow: high < v)
                before->second = v;
                if (next != ranges_.end() && next->first == v + 1) {  // and bridges to the one above
                    before->second = next->second;
                    ranges_.erase(next);
                }
                return;
            }
        }
        // From here on next, when present, starts above v, so v + 1 cannot overflow.
        if (next != ranges_.end() && next->first == v + 1) {
            Rekey(next, v);
            return;
        }
        ranges_.emplace(v, v);
    }

private:
    using Map = std::map<T, T>;

    // Moves a range's low end without giving its node back: taking the lowest id allocates nothing.
    void Rekey(typename Map::iterator it, T low) {
        auto node = ranges_.extract(it);
        node.key() = low;
        ranges_.insert(std::move(node));
    }

    // The range holding v, or end().
    typename Map::iterator Holding(T v) {
        auto next = ranges_.upper_bound(v);
        if (next == ranges_.begin()) return ranges_.end();
        const auto it = std::prev(next);
        return it->second >= v ? it : ranges_.end();
    }

    Map ranges_;  // low -> high
};

}  // namespace qy::opc
