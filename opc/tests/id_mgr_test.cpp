/*
 * Tests the bookkeeping behind handles and default names, from the bottom up. CRangeSet keeps
 * values as sorted ranges that neither overlap nor touch, CIdMgr hands out ids and takes them
 * back, and MakeDefaultGroupName writes such an id into a group name. In both allocators zero
 * means that nothing is left, so it is not usable as an id.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "opc/groups/group_names.h"
#include "opc/groups/id_mgr.h"
#include "opc/groups/range_set.h"

namespace qy::opc {
namespace {

using Set = CRangeSet<std::uint32_t>;
using Ranges = std::vector<Set::Range>;

// Builds the set one value at a time, so the starting state also comes from Insert. The counter is
// 64 bits wide because a 32-bit one would wrap to 0 after 0xFFFFFFFF and the loop for a range
// ending there would not stop.
Set Make(const Ranges& ranges) {
    Set set;
    for (const auto& r : ranges) {
        for (std::uint64_t v = r.low; v <= r.high; ++v) set.Insert(static_cast<std::uint32_t>(v));
    }
    return set;
}

struct RangeCase {
    const char* name;
    Ranges before;
    bool insert;
    std::uint32_t value;
    Ranges after;
};

// Inserting 5 between {3,4} and {6,9} must leave the single range {3,9}, and removing 6 from {3,9}
// must split it into {3,5} and {7,9}. Values that are already held or already absent change
// nothing. The largest value is included because adding one to it would wrap to zero.
TEST(RangeSet, InsertAndRemoveKeepDisjointNonAdjacentRanges) {
    const RangeCase cases[] = {
        {"insert into empty", {}, true, 5, {{5, 5}}},
        {"insert bridging two ranges", {{3, 4}, {6, 9}}, true, 5, {{3, 9}}},
        {"insert extending the high end", {{3, 4}}, true, 5, {{3, 5}}},
        {"insert extending the low end", {{6, 9}}, true, 5, {{5, 9}}},
        {"insert apart", {{1, 1}, {9, 9}}, true, 5, {{1, 1}, {5, 5}, {9, 9}}},
        {"insert already held", {{3, 9}}, true, 5, {{3, 9}}},
        {"insert the largest value", {{1, 2}}, true, 0xFFFFFFFFu, {{1, 2}, {0xFFFFFFFFu, 0xFFFFFFFFu}}},
        {"insert the largest value when held", {{0xFFFFFFF0u, 0xFFFFFFFFu}}, true, 0xFFFFFFFFu,
         {{0xFFFFFFF0u, 0xFFFFFFFFu}}},
        {"remove splits", {{3, 9}}, false, 6, {{3, 5}, {7, 9}}},
        {"remove low end", {{3, 9}}, false, 3, {{4, 9}}},
        {"remove high end", {{3, 9}}, false, 9, {{3, 8}}},
        {"remove single", {{1, 1}, {3, 3}}, false, 3, {{1, 1}}},
        {"remove absent between", {{1, 2}, {6, 7}}, false, 4, {{1, 2}, {6, 7}}},
        {"remove absent above", {{1, 2}}, false, 4, {{1, 2}}},
    };
    for (const RangeCase& c : cases) {
        Set set = Make(c.before);
        if (c.insert) {
            set.Insert(c.value);
        } else {
            set.Remove(c.value);
        }
        EXPECT_EQ(set.Ranges(), c.after) << c.name;
    }
}

TEST(RangeSet, TakeLowestEmptiesInOrderThenGivesZero) {
    Set set(7, 8);
    EXPECT_EQ(set.TakeLowest(), 7u);
    EXPECT_EQ(set.TakeLowest(), 8u);
    EXPECT_EQ(set.TakeLowest(), 0u);
}

// With five ids, 2 is released early, yet 4 and 5 are handed out before it returns. Holding back a
// released id keeps a stale handle from soon naming something else.
TEST(IdMgr, ReleasedIdsWaitUntilTheFreshIdsAreSpentThenComeBackLowestFirst) {
    CIdMgr ids(5);
    EXPECT_EQ(ids.AllocateId(), 1u);
    EXPECT_EQ(ids.AllocateId(), 2u);
    EXPECT_EQ(ids.AllocateId(), 3u);
    ids.ReleaseId(2);
    EXPECT_EQ(ids.AllocateId(), 4u);
    EXPECT_EQ(ids.AllocateId(), 5u);
    // Released after 2 and larger than it, so the next two calls give 2 and then 4.
    ids.ReleaseId(4);
    ids.ReleaseId(0);  // no id: ignored
    EXPECT_EQ(ids.AllocateId(), 2u);
    EXPECT_EQ(ids.AllocateId(), 4u);
    EXPECT_EQ(ids.AllocateId(), 0u);
    // The fresh ids stay spent: a later release is the only source.
    ids.ReleaseId(1);
    EXPECT_EQ(ids.AllocateId(), 1u);
}

TEST(DefaultGroupName, WritesTheIdsDigitsLeastSignificantFirstAndNeverRepeatsAnId) {
    const std::u16string first = MakeDefaultGroupName();
    const std::u16string second = MakeDefaultGroupName();
    ASSERT_EQ(first.substr(0, 7), u"$Group_");
    ASSERT_EQ(first.back(), u'$');
    EXPECT_NE(first, second);
    // The digits after "$Group_" read backwards give the id; the next id handed out is above both.
    auto idOf = [](const std::u16string& name) {
        // Skips the seven characters of "$Group_" and drops the closing "$".
        std::u16string digits(name.begin() + 7, name.end() - 1);
        std::uint32_t id = 0;
        // Walks the digits from the end, so "$Group_21$" gives 1 and then 12.
        for (auto it = digits.rbegin(); it != digits.rend(); ++it) id = id * 10 + static_cast<std::uint32_t>(*it - u'0');
        return id;
    };
    EXPECT_EQ(idOf(second), idOf(first) + 1);
    // The free function draws on the same numbers as the names do, so its next id must lie above
    // both.
    EXPECT_GT(AllocateId(), idOf(second));
}

}  // namespace
}  // namespace qy::opc
