#pragma once
// A set of unsigned values kept as disjoint, ascending, non-adjacent ranges [low, high], so that a set of
// four thousand million ids costs one range until ids are given back. Not thread-safe: its owner locks.
#include <iterator>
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
    CRangeSet(T low, T high) : ranges_{{low, high}} {}

    bool Empty() const { return ranges_.empty(); }
    const std::vector<Range>& Ranges() const { return ranges_; }

    // The lowest value, removed from the set; 0 when the set is empty.
    T TakeLowest() {
        if (ranges_.empty()) return T{0};
        const T value = ranges_.front().low;
        Remove(value);
        return value;
    }

    void Remove(T v) {
        auto it = FirstReaching(v);
        if (it == ranges_.end() || it->low > v) return;
        if (v == it->low) {
            if (it->low == it->high) {
                ranges_.erase(it);
            } else {
                it->low = v + 1;
            }
        } else if (v == it->high) {
            it->high = v - 1;
        } else {
            const Range upper{static_cast<T>(v + 1), it->high};
            it->high = v - 1;
            ranges_.insert(std::next(it), upper);
        }
    }

    void Insert(T v) {
        auto q = FirstReaching(v);
        if (q != ranges_.end() && q->low <= v) return;  // already held
        // From here on q, when present, starts above v, so v + 1 cannot overflow.
        const bool hasP = q != ranges_.begin();
        auto p = hasP ? std::prev(q) : ranges_.end();
        if (hasP && p->high + 1 == v) {
            p->high = v;
            if (q != ranges_.end() && q->low == v + 1) {
                p->high = q->high;
                ranges_.erase(q);
            }
        } else if (q != ranges_.end() && q->low == v + 1) {
            q->low = v;
        } else {
            ranges_.insert(q, Range{v, v});
        }
    }

private:
    // The first range whose high end is at least v.
    typename std::vector<Range>::iterator FirstReaching(T v) {
        auto it = ranges_.begin();
        while (it != ranges_.end() && it->high < v) ++it;
        return it;
    }

    std::vector<Range> ranges_;
};

}  // namespace qy::opc
