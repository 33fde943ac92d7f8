#include <gtest/gtest.h>

#include <string>

#include "opc/groups/item_id.h"

namespace qy::opc {
namespace {

std::u16string Repeat(std::u16string_view unit, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// The limit counts the bytes that reach the device server: "é" is one UTF-16 unit and two bytes, a
// character outside the basic plane two units and four bytes.
TEST(ItemId, EachPartIsLimitedTo511BytesOfNarrowText) {
    struct Case {
        std::u16string part;
        bool accepted;
    } const cases[] = {
        {Repeat(u"x", 511), true},
        {Repeat(u"x", 512), false},
        {Repeat(u"\u00e9", 255) + u"x", true},  // 511 bytes
        {Repeat(u"\u00e9", 256), false},        // 256 units, 512 bytes
        {Repeat(u"\U0001F600", 127) + u"xxx", true},  // 511 bytes
        {Repeat(u"\U0001F600", 128), false},          // 256 units, 512 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part.size());
        for (const bool asDevice : {true, false}) {
            const std::u16string id = asDevice ? c.part + u"\\Item" : u"Plant\\Dev\\" + c.part;
            ItemIdParts parts{"stale", "stale"};
            EXPECT_EQ(SplitItemId(id, parts), c.accepted) << asDevice;
            if (c.accepted) {
                EXPECT_LE((asDevice ? parts.device : parts.item).size(), kMaxItemIdPart);
                EXPECT_EQ(asDevice ? parts.item : parts.device, asDevice ? "Item" : "Plant\\Dev");
            } else {
                EXPECT_TRUE(parts.device.empty() && parts.item.empty()) << "nothing of a refused ID is kept";
            }
        }
    }
}

}  // namespace
}  // namespace qy::opc
