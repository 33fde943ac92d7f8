// The item descriptor: its initial bytes, and what a point may take from one filled by an outside library.
#include <gtest/gtest.h>

#include "servers/vendor/applicom/protocol/applicom_items.h"

namespace qy::applicom {
namespace {

// Builds a descriptor as a library would leave it: the initial bytes with address, type and count
// laid over them, low byte first. Address 0x10005 is stored as 05 00 01 00 in bytes 5 to 8. The
// count has only two bytes, so 65535 is the largest that can be passed in.
ItemDescriptor Filled(DWORD address, WORD type, WORD count) {
    ItemDescriptor d = ItemDescriptor::Initial();
    for (int i = 0; i < 4; ++i) d.bytes[5 + i] = static_cast<BYTE>(address >> (8 * i));
    d.bytes[11] = static_cast<BYTE>(type);
    d.bytes[12] = static_cast<BYTE>(type >> 8);
    d.bytes[43] = static_cast<BYTE>(count);
    d.bytes[44] = static_cast<BYTE>(count >> 8);
    return d;
}

TEST(ApplicomDescriptor, InitialBytes) {
    const BYTE expected[49] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0-18
        0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80,          // 19, 23: least signed 32-bit value
        0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F,          // 27, 31: greatest
        1, 0, 0, 0,                                              // 35
        0, 0, 0, 0,                                              // 39
        1, 0, 1, 0, 0, 0,                                        // 43, 45, 47
    };
    // The vector comparison covers the length as well as the contents, so a descriptor that is not
    // exactly 49 bytes fails.
    const ItemDescriptor d = ItemDescriptor::Initial();
    EXPECT_EQ(std::vector<BYTE>(d.bytes.begin(), d.bytes.end()), std::vector<BYTE>(expected, expected + 49));
    EXPECT_EQ(ItemDescriptorCount(d), 1);
}

TEST(ApplicomDescriptor, TypeCountAndAddressAreCheckedBeforeUse) {
    struct Case {
        const char* name;
        ItemDescriptor d;
        ItemMode mode;
        DWORD status;
    };
    // Local addresses end at 0xFFFF. A block of 16 from 0xFFF0 ends exactly there, and 17 would
    // need 0x10000, hence 32948; the image mode takes such addresses. The count must lie between 1
    // and 4095 in both modes, and a type with no VARTYPE is refused with 32956.
    const Case cases[] = {
        {"local word", Filled(0xFFFF, 4101, 1), ItemMode::Local, 0},
        {"local block to the last address", Filled(0xFFF0, 4099, 16), ItemMode::Local, 0},
        {"local address above 16 bits would read its low half", Filled(0x10005, 4101, 1), ItemMode::Local, 32948},
        {"local block past the last address", Filled(0xFFF0, 4099, 17), ItemMode::Local, 32948},
        {"image address above 16 bits", Filled(0x10005, 3, 1), ItemMode::Image, 0},
        {"type without a VARTYPE", Filled(5, 4098, 1), ItemMode::Image, 32956},
        {"type 0", Filled(5, 0, 1), ItemMode::Local, 32956},
        {"count 0", Filled(5, 4101, 0), ItemMode::Image, 32824},
        {"count of a full exchange area", Filled(5, 4101, 4095), ItemMode::Image, 0},
        {"count beyond it", Filled(5, 4101, 4096), ItemMode::Image, 32824},
        {"count 65535", Filled(5, 4101, 65535), ItemMode::Local, 32824},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemFields f;
        // No row has the count 777, so finding it afterwards proves that a refused descriptor did
        // not reach the fields.
        f.count = 777;
        EXPECT_EQ(ReadItemDescriptor(c.d, c.mode, f), c.status);
        if (c.status != 0) {
            EXPECT_EQ(f.count, 777) << "nothing taken from a refused descriptor";
            continue;
        }
        // An accepted descriptor must hand over its own values unchanged, with the VARTYPE derived
        // from the item type.
        EXPECT_EQ(f.address, c.d.Address());
        EXPECT_EQ(f.itemType, c.d.ItemType());
        EXPECT_EQ(f.count, c.d.Count());
        EXPECT_EQ(f.varType, ItemTypeToVarType(f.itemType));
    }
}

}  // namespace
}  // namespace qy::applicom
