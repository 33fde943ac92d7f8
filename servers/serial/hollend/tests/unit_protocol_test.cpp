// The DirectNET protocol core alone: area tables per family, item addresses in both forms made into types,
// references and requests, the item check, the device settings and the frame bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/hollend/protocol/directnet_areas.h"
#include "servers/serial/hollend/protocol/directnet_device_settings.h"
#include "servers/serial/hollend/protocol/directnet_frames.h"
#include "servers/serial/hollend/protocol/directnet_item.h"
#include "servers/serial/hollend/protocol/directnet_references.h"
#include "servers/serial/hollend/protocol/directnet_status.h"

namespace qy::dnet {
namespace {

// Feeds literal inputs to the protocol functions and compares the types, references, statuses and
// finished bytes they give back, with no line or fixture involved. It goes from the parts to the
// whole: area lookup, references and the octal reader come first, then ParseItem, whose layout
// carries a reference and the ready read and write requests. Several tests loop over a table of
// rows, where status 0 means accepted and a refused row has nothing more to compare. Addresses in
// the rows are octal, so 02000 is 1024, as in the text form DW:2000. The tests share no state, so
// they can run in any order.
std::vector<BYTE> Text(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Codes and names are looked up within one family, and an empty string means that the family has
// no such entry. The same code may carry another name elsewhere: S is "Stages" for DL405 but
// "Stages (S)" for DL205.
TEST(DirectNetAreas, EachFamilyHasItsOwnTable) {
    EXPECT_EQ(AreasOf(Family::DL405).size(), 11u);
    EXPECT_EQ(AreasOf(Family::DL305).size(), 6u);
    EXPECT_EQ(AreasOf(Family::DL205).size(), 11u);
    EXPECT_TRUE(AreasOf(Family::Other).empty());
    EXPECT_EQ(LookupDirectNETArea(Family::DL405, "S"), "Stages");
    EXPECT_EQ(LookupDirectNETArea(Family::DL205, "S"), "Stages (S)");
    EXPECT_EQ(LookupDirectNETArea(Family::DL305, "R"), "Register Memory (R)");
    EXPECT_EQ(LookupDirectNETArea(Family::DL305, "X"), "");
    EXPECT_EQ(LookupDirectNETArea(Family::DL205, "GX"), "");
    EXPECT_EQ(LookupDirectNETArea(Family::DL405, "DWNV"), "");
    EXPECT_EQ(LookupDirectNETAreaCode(Family::DL205, "Data Words Non-volatile"), "DWNV");
    // The reverse lookup needs the name exactly as this family's table spells it; the DL205
    // spelling finds nothing in DL405.
    EXPECT_EQ(LookupDirectNETAreaCode(Family::DL405, "Stages (S)"), "");
    // Letter case doesn't matter in a family name, and a name that is not one of the families
    // becomes Other instead of an error.
    EXPECT_EQ(FamilyOf("dl305"), Family::DL305);
    EXPECT_EQ(FamilyOf("DL440"), Family::Other);
}

// The results in the rows are 0 for accepted, 2 for the address, 3 for the area, 4 for the type
// and 5 for the count. An address in X must begin a byte here, so 020 passes and 023 gives 2, even
// for VT_BOOL. Family 7 has no table and its area and type go unchecked, but a count of 0 is still
// refused with 5.
TEST(DirectNetAreas, ItemCheck) {
    struct Row {
        int family;
        std::uint32_t address;
        const char* area;
        const char* type;
        long count;
        WORD result;
    } rows[] = {
        {0, 02000, "DW", "VT_I2", 1, 0},     {0, 01377, "DW", "VT_I2", 1, 2},   {0, 017777, "DW", "VT_UI2", 1, 0},
        {0, 020, "X", "VT_UI1", 1, 0},       {0, 023, "X", "VT_UI1", 1, 2},     {0, 023, "X", "VT_BOOL", 1, 2},
        {0, 020, "X", "VT_I2", 1, 4},        {0, 0, "TV", "VT_UI1", 1, 4},      {0, 0, "TV", "VT_BOOL", 1, 0},
        {0, 0, "DWNV", "VT_I2", 1, 3},       {2, 04000, "DWNV", "VT_I2", 1, 0}, {2, 02000, "DW", "VT_I2", 32767, 0},
        {2, 02000, "DW", "VT_I2", 32768, 5}, {2, 02000, "DW", "VT_I2", 0, 5},   {1, 0574, "R", "VT_UI1", 1, 2},
        {1, 0600, "R", "VT_UI1", 1, 0},      {1, 0157, "C", "VT_UI1", 1, 2},    {0, 0, "X", "VT_R4", 1, 4},
        {7, 0, "NOPE", "VT_R4", 5, 0},       {7, 0, "NOPE", "VT_R4", 0, 5},
    };
    for (const Row& r : rows) {
        // The last argument is -5 in every row, yet some rows expect 0, so that value alone must
        // not cause a refusal.
        EXPECT_EQ(CheckDirectNETItemSettings(r.family, r.address, r.area, r.type, r.count, -5), r.result)
            << r.family << " " << r.area << ":" << std::oct << r.address << " " << r.type << " " << std::dec << r.count;
    }
}

// DW takes the address plus one: 02000 is 1024 and gives 1025, or 0x0401. X packs eight addresses
// into a reference, starting at 0x101: 023 is 19, so 19 / 8 = 2 gives 0x103 with bit 3 left over.
// In DL305's R two addresses share a reference: 0400 is 256 and gives 65, while 0577 is 383 and
// gives 65 + 127 / 2 = 128. A bit offset of -1 marks areas addressed in whole words.
TEST(DirectNetReferences, TypeAndReferenceByFamilyAndArea) {
    struct Row {
        Family family;
        const char* area;
        std::uint16_t address;
        DWORD status;
        char type;
        std::uint16_t reference;
        int bit;
    } rows[] = {
        {Family::DL405, "DW", 02000, 0, '1', 0x0401, -1},
        {Family::DL205, "DW", 02000, 0, '1', 0x0401, -1},
        {Family::DL405, "X", 020, 0, '2', 0x0103, 0},
        {Family::DL405, "X", 023, 0, '2', 0x0103, 3},
        {Family::DL405, "X", 0477, 0, '2', 296, 7},
        {Family::DL405, "DW", 07377, 0, '1', 3840, -1},
        {Family::DL405, "DW", 07400, 32899, 0, 0, 0},  // between the two runs
        {Family::DL405, "DW", 010000, 0, '1', 4097, -1},
        {Family::DL405, "DW", 01377, 32899, 0, 0, 0},
        {Family::DL405, "SP", 0137, 0, '2', 396, 7},
        {Family::DL405, "SP", 0320, 0, '2', 411, 0},
        {Family::DL405, "SP", 0317, 32899, 0, 0, 0},  // below the rule's base: no alias of SP320
        {Family::DL405, "CTV", 0, 0, '1', 513, -1},
        {Family::DL405, "GX", 01777, 0, '2', 128, 7},
        {Family::DL305, "R", 0400, 0, '1', 65, -1},
        {Family::DL305, "R", 0577, 0, '1', 128, -1},
        {Family::DL305, "R", 0700, 0, '1', 129, -1},
        {Family::DL305, "R", 0600, 32899, 0, 0, 0},
        {Family::DL305, "TCT", 0600, 0, '1', 1, -1},
        {Family::DL305, "IOP", 0160, 32899, 0, 0, 0},
        {Family::DL305, "IOP", 0700, 0, '3', 57, 0},
        {Family::DL305, "C", 01060, 0, '3', 71, 0},
        {Family::DL205, "SP", 0540, 0, '2', 429, 0},
        {Family::DL205, "S", 0770, 0, '3', 704, 0},
        {Family::DL205, "DWNV", 04377, 0, '1', 2304, -1},
        {Family::DL205, "GX", 0, 32903, 0, 0, 0},
        {Family::Other, "DW", 02000, 32902, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // The trace prints the address in decimal, so a failure at DW 02000 is reported as "DW
        // 1024".
        SCOPED_TRACE(std::string(r.area) + " " + std::to_string(r.address));
        Reference out;
        ASSERT_EQ(TypeAndAddress(r.family, r.area, r.address, out), r.status);
        // The type, reference and bit of a refused row are only fillers and must not be compared.
        if (r.status != 0) continue;
        EXPECT_EQ(out.type, r.type);
        EXPECT_EQ(out.reference, r.reference);
        EXPECT_EQ(out.bitOffset, r.bit);
    }
}

// Under 31 the byte areas appear again as words at high references: 31:16641 is X:0, and 31:16642
// lies one word, or 16 bits, further on at X:20 octal. The working type follows the area and not
// the request: VT_I2 on X narrows to VT_I1 with its sign kept, and VT_UI1 on CTV widens to VT_UI2.
// A reference that no row covers still succeeds, with an empty area name before the colon.
TEST(DirectNetReferences, NativeFormTranslatesToTheSameMemory) {
    struct Row {
        Family family;
        const char* native;
        VARTYPE type;
        DWORD status;
        const char* area;
        VARTYPE working;
    } rows[] = {
        {Family::DL405, "31:1025", VT_UI2, 0, "DW:2000", VT_UI2},
        {Family::DL405, "32:257", VT_UI2, 0, "X:0", VT_UI1},
        {Family::DL405, "31:16641", VT_UI2, 0, "X:0", VT_UI1},
        {Family::DL405, "31:16642", VT_I2, 0, "X:20", VT_I1},
        {Family::DL405, "33:257", VT_UI1, 0, "Y:0", VT_UI1},
        {Family::DL405, "31:513", VT_UI1, 0, "CTV:0", VT_UI2},
        {Family::DL405, "31:257", VT_BOOL, 0, "X:0", VT_UI1},  // 31 searches 32's rows too
        {Family::DL405, "31:17038", VT_UI2, 0, "SP:320", VT_UI1},
        {Family::DL405, "32:411", VT_UI2, 0, "SP:320", VT_UI1},
        {Family::DL305, "31:65", VT_UI2, 0, "R:400", VT_UI2},
        {Family::DL305, "31:129", VT_UI2, 0, "R:700", VT_UI2},
        {Family::DL305, "31:1", VT_UI1, 0, "TCT:600", VT_UI2},
        {Family::DL305, "32:1", VT_UI1, 0, "IOP:0", VT_UI1},    // DL305 has no rows for 32: 33's
        {Family::DL305, "32:200", VT_UI1, 0, ":200", VT_UI1},  // no row covers it
        {Family::DL205, "31:17039", VT_UI2, 0, "SP:540", VT_UI1},
        {Family::DL205, "31:2049", VT_BOOL, 0, "DWNV:4000", VT_UI2},
        {Family::DL205, "33:99999", VT_UI2, 0, ":99999", VT_UI2},
        {Family::DL205, "31:1:2", VT_UI2, 32819, "", VT_UI2},
        {Family::DL205, "311025", VT_UI2, 32819, "", VT_UI2},
        {Family::Other, "31:1025", VT_UI2, 32800, "", VT_UI2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.native);
        std::string area;
        // The translation takes the requested type in this variable and replaces it with the
        // working type, so each row needs its own copy.
        VARTYPE working = r.type;
        ASSERT_EQ(TranslateDirectNETAddress(r.family, r.native, area, working), r.status);
        if (r.status != 0) continue;
        EXPECT_EQ(area, r.area);
        EXPECT_EQ(working, r.working);
        // Every translation that names an area reaches the reference it came from.
        const std::string text = r.native;
        const std::size_t colon = area.find(':');
        std::uint16_t octal = 0;
        Reference ref;
        // A colon at position 0 means that no area was found, as in ":200", so there is nothing to
        // translate back.
        if (colon == 0 || !ParseOctal(area.substr(colon + 1), octal)) continue;
        ASSERT_EQ(TypeAndAddress(r.family, area.substr(0, colon), octal, ref), 0u);
        const long reference = std::atol(text.substr(text.find(':') + 1).c_str());
        // Only lower references can be compared directly. 31:16641 leads to X:0, whose own
        // reference is 257, so the high word references would never match.
        if (reference < 16385) {
            EXPECT_EQ(ref.reference, reference);
        }
    }
    // A digit before the colon decides the form; digits after it don't count, so TV:1 is not
    // native.
    EXPECT_TRUE(IsNativeForm("31:1025"));
    EXPECT_TRUE(IsNativeForm("9:1"));
    EXPECT_FALSE(IsNativeForm("DW:2000"));
    EXPECT_FALSE(IsNativeForm("TV:1"));
}

// The whole field has to be octal and fit 16 bits. Spaces around the digits are accepted, but a
// field with nothing else in it is refused.
TEST(DirectNetReferences, OctalFieldsRefuseWhatIsNotOctal) {
    std::uint16_t value = 0;
    EXPECT_TRUE(ParseOctal("2000", value));
    EXPECT_EQ(value, 02000);
    EXPECT_TRUE(ParseOctal(" 17 ", value));
    EXPECT_EQ(value, 017);
    // Here 200000 is good octal but equals 65536, one more than a 16-bit value holds; the hex
    // prefix, signs and trailing letters are refused as well.
    for (const char* bad : {"18", "9", "", " ", "-1", "+2", "2x", "200000", "0x10"}) {
        EXPECT_FALSE(ParseOctal(bad, value)) << bad;
    }
    // The largest value that fits, 65535.
    EXPECT_TRUE(ParseOctal("177777", value));
    EXPECT_EQ(value, 0xFFFF);
}

// Builds the input of one item, with the defaults of one element on a DL405 at slave 1, so that a
// test names only what it varies.
ItemInput Input(const std::string& address, VARTYPE type, DWORD count = 1, Family family = Family::DL405,
                long slave = 1) {
    // The element size has to agree with the type, because ParseItem works out byte counts from
    // it. VT_BOOL falls into the last case and takes 2 bytes, which is why the bit items below
    // count two bytes for each element.
    const DWORD size = type == VT_UI1 || type == VT_I1 ? 1 : type == VT_R4 || type == VT_I4 ? 4 : 2;
    return ItemInput{family, slave, address, type, size, count};
}

// The layout keeps the address in upper case. A native address stays as it was written, while area
// and working type come from its translation.
TEST(DirectNetItem, AddressesBecomeLayouts) {
    ItemLayout item;
    ASSERT_EQ(ParseItem(Input("dw:2000", VT_UI2), item), 0u);
    EXPECT_EQ(item.address, "DW:2000");
    EXPECT_EQ(item.area, "DW");
    EXPECT_EQ(item.byteCount, 2);
    // The position counts bytes, two for each reference: 2 * 1025 = 2050.
    EXPECT_EQ(item.BytePosition(), 2u * 0x401);

    ASSERT_EQ(ParseItem(Input("31:16641", VT_UI2), item), 0u);
    EXPECT_EQ(item.address, "31:16641");
    EXPECT_EQ(item.area, "X");
    EXPECT_EQ(item.workingType, VT_UI1);
    EXPECT_EQ(item.byteCount, 2);  // the native type's size decides the bytes

    // A bit item reads the bytes its bits span, element size each.
    ASSERT_EQ(ParseItem(Input("X:3", VT_BOOL), item), 0u);
    EXPECT_EQ(item.byteCount, 2);
    EXPECT_EQ(item.reference.bitOffset, 3);
    // Bits 7 and 8 lie in two different bytes, so two elements of 2 bytes are read; with X:3
    // above, one byte held the single bit.
    ASSERT_EQ(ParseItem(Input("X:7", VT_BOOL, 2), item), 0u);
    EXPECT_EQ(item.byteCount, 4);
    // TV has no bit offset, so nothing is packed: three elements of 2 bytes make 6.
    ASSERT_EQ(ParseItem(Input("TV:0", VT_BOOL, 3), item), 0u);
    EXPECT_EQ(item.byteCount, 6);
    EXPECT_EQ(item.reference.bitOffset, -1);
    // X:23 reads the byte X20-X27 at creation.
    ASSERT_EQ(ParseItem(Input("X:23", VT_UI1), item), 0u);
    // ParseItem accepts an address inside a byte, unlike the item check, which refuses X 023; the
    // reference is that of the byte holding it.
    EXPECT_EQ(item.reference.reference, 0x103);
}

// Each status belongs to one kind of refusal: 32900 for the slave, 32901 for an empty address,
// 32819 for a malformed native address, 32904 for the type, 32899 for the address, 32898 for the
// count, 32903 for the area. An unknown family gives 32800 for a native address but 32902 for an
// area address, so the form is settled before the family is looked at.
TEST(DirectNetItem, RefusalsInStepOrder) {
    struct Row {
        ItemInput input;
        DWORD status;
    } rows[] = {
        {Input("DW:2000", VT_UI2, 1, Family::DL405, 224), 32900},  // 224 + 0x20 is no byte
        {Input("DW:2000", VT_UI2, 1, Family::DL405, -1), 32900},
        {Input("", VT_UI2), 32901},
        {Input("DW:2000", VT_R4), 32904},
        {Input("DW:2000", VT_I4), 32904},
        {Input("31:1025:1", VT_UI2), 32819},
        {Input("31:1025", VT_UI2, 1, Family::Other), 32800},
        {Input("DW2000", VT_UI2), 32819},  // "2" in the first field: the native form
        {Input("DW:20:00", VT_UI2), 32899},
        {Input("DW:2008", VT_UI2), 32899},  // no partial octal read: 8 and 9 are refused
        {Input("X:19", VT_UI1), 32899},
        {Input("DW:", VT_UI2), 32899},
        {Input("DW:2000", VT_UI2, 0), 32898},
        {Input("DW:2000", VT_UI2, 32769), 32898},
        {Input("DW:2000", VT_UI2, 32768), 32898},  // 65536 bytes would be sent as 0
        {Input("DW:2000", VT_UI2, 1, Family::Other), 32902},
        {Input("GX:0", VT_UI2, 1, Family::DL205), 32903},
        {Input("33:1", VT_UI2), 32903},
        {Input("DW:7400", VT_UI2), 32899},
    };
    for (const Row& r : rows) {
        ItemLayout item;
        EXPECT_EQ(ParseItem(r.input, item), r.status) << r.input.address << " slave " << r.input.slave;
    }
    ItemLayout item;
    // The limit is on bytes, not elements: 32768 elements pass at one byte each but were refused
    // above at two.
    EXPECT_EQ(ParseItem(Input("DW:2000", VT_UI1, 32768), item), 0u);  // 32768 bytes fit
    EXPECT_EQ(item.byteCount, 32768);
    EXPECT_EQ(ParseItem(Input("DW:2000", VT_UI2, 32767), item), 0u);
    EXPECT_EQ(item.byteCount, 65534);
    // The highest slave that fits: 223 + 0x20 = 255, the byte 0xFF of the enquiry.
    EXPECT_EQ(ParseItem(Input("DW:2000", VT_UI2, 1, Family::DL405, 223), item), 0u);
    EXPECT_EQ(item.read.bytes[1], 0xFF);
}

// A request is one run of 20 bytes: a 3-byte enquiry, then a 17-byte header. In the header come
// the slave in two hex digits, the operation, the type, four hex digits of reference, the count of
// complete blocks and the bytes left over.
TEST(DirectNetItem, RequestBytes) {
    ItemLayout item;
    ASSERT_EQ(ParseItem(Input("DW:2000", VT_UI2), item), 0u);
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows
    // it, and the slave's digits would become part of it.
    std::vector<BYTE> header = Text("\x01" "0101040100020" "0\x17");
    BYTE lrc = 0;
    // The LRC covers only the 14 characters between the leading 0x01 and the closing 0x17;
    // including either one would change it.
    for (std::size_t i = 1; i <= 14; ++i) lrc ^= header[i];
    header.push_back(lrc);
    std::vector<BYTE> expected = {0x4E, 0x21, 0x05};
    expected.insert(expected.end(), header.begin(), header.end());
    EXPECT_EQ(std::vector<BYTE>(item.read.bytes.begin(), item.read.bytes.end()), expected);
    // A write differs from a read only in the operation character, '8' for '0'. Index 6 is the 3
    // enquiry bytes plus position 3 of the header.
    expected[6] = '8';
    // The LRC is an XOR, so changing one character changes it by the XOR of the old and new
    // values, and it needn't be computed again.
    expected[19] ^= '0' ^ '8';
    EXPECT_EQ(std::vector<BYTE>(item.write.bytes.begin(), item.write.bytes.end()), expected);

    // 300 bytes: one complete block and 44 (0x2C) bytes.
    ASSERT_EQ(ParseItem(Input("DW:2000", VT_UI2, 150, Family::DL405, 0x1A), item), 0u);
    // Fourteen characters starting after the enquiry and the 0x01: slave 1A in hex, read, type 1,
    // reference 0401, 01 complete block and 2C bytes over, as 300 = 256 + 44.
    EXPECT_EQ(std::string(item.read.bytes.begin() + 4, item.read.bytes.begin() + 18), "1A01040101" "2C00");
    EXPECT_EQ(item.read.bytes[1], 0x3A);
}

// Both positions given to DNetComputeLRC are included, so 1 and 2 cover two bytes. BlockSizes cuts
// the data into pieces of 256 and a remainder.
TEST(DirectNetFrames, LrcAndBlocks) {
    const std::vector<BYTE> bytes = {0x10, 0x21, 0x03, 0x44};
    EXPECT_EQ(DNetComputeLRC(bytes, 0, 3), 0x10 ^ 0x21 ^ 0x03 ^ 0x44);
    EXPECT_EQ(DNetComputeLRC(bytes, 1, 2), 0x21 ^ 0x03);
    EXPECT_EQ(DNetComputeLRC(bytes, 2, 1), 0x03);  // an empty range: the byte at the first position
    EXPECT_EQ(BlockSizes(300), (std::vector<std::size_t>{256, 44}));
    EXPECT_EQ(BlockSizes(512), (std::vector<std::size_t>{256, 256}));  // no empty final block
    // Always adds an empty block only when the data ends on a block boundary; 300 bytes already
    // have a short last block, so they get none.
    EXPECT_EQ(BlockSizes(512, FinalBlock::Always), (std::vector<std::size_t>{256, 256, 0}));
    EXPECT_EQ(BlockSizes(300, FinalBlock::Always), (std::vector<std::size_t>{256, 44}));
    EXPECT_EQ(BlockSizes(2, FinalBlock::Always), (std::vector<std::size_t>{2}));
    EXPECT_EQ(BlockSizes(2), (std::vector<std::size_t>{2}));
    // The LRC covers the data alone, 0x34 ^ 0x12 = 0x26, without the control bytes. The flag picks
    // the ending: kETX for the last block, kETB when more follow.
    EXPECT_EQ(BuildBlock(std::vector<BYTE>{0x34, 0x12}, true), (std::vector<BYTE>{kSTX, 0x34, 0x12, kETX, 0x26}));
    EXPECT_EQ(BuildBlock(std::vector<BYTE>{0x34}, false), (std::vector<BYTE>{kSTX, 0x34, kETB, 0x34}));
}

// A text counts only if retry count, maximum transfer and model can all be read; otherwise the
// settings become 3, 100 and an empty model.
TEST(DirectNetSettings, AllThreeFieldsOrTheDefaults) {
    DeviceSettings s;
    ASSERT_TRUE(ParseDirectNETDeviceSettings("Retry Count=0x2;Max Transfer=50;Model=DL240", s));
    EXPECT_EQ(s.retryCount, 2);
    EXPECT_EQ(s.maxTransfer, 50);
    EXPECT_EQ(s.model, "DL240");
    // Numbers follow the C prefixes, so 010 is octal and gives 8, just as 0x2 above is hex.
    ASSERT_TRUE(ParseDirectNETDeviceSettings("Retry Count=010;Max Transfer=7;Model=ABCDEFGHIJKLM", s));
    EXPECT_EQ(s.retryCount, 8);
    EXPECT_EQ(s.model, "ABCDEFGHIJ");  // at most ten characters are kept
    // The same object is used again and still holds 8, 7 and a model from the parse before, so a
    // refusal has to write the defaults and not just leave the fields alone. A negative count
    // refuses the whole text.
    for (const char* partial : {"Retry Count=3;Max Transfer=100", "Retry Count=5", "", "Max Transfer=9;Model=X",
                                "Retry Count=-1;Max Transfer=9;Model=X"}) {
        EXPECT_FALSE(ParseDirectNETDeviceSettings(partial, s)) << partial;
        EXPECT_EQ(s.retryCount, 3) << partial;  // never a field of the partial read
        EXPECT_EQ(s.maxTransfer, 100) << partial;
        EXPECT_EQ(s.model, "") << partial;
    }
    // What the formatter writes must be accepted by the parser, so a change to field names or
    // separators has to be made in both.
    DeviceSettings round{4, 60, "DL440"};
    ASSERT_TRUE(ParseDirectNETDeviceSettings(FormatDirectNETDeviceSettings(round), s));
    EXPECT_EQ(s.retryCount, 4);
    EXPECT_EQ(s.model, "DL440");
    // Leading spaces are skipped and reading stops at the first character that is not a digit.
    EXPECT_EQ(SlaveOf(" 12x"), 12);
}

TEST(DirectNetStatus, Texts) {
    EXPECT_EQ(DirectNetStatusText(32899), "The address is invalid.");
    EXPECT_EQ(DirectNetStatusText(32896), "ASCII is not currently supported.");
    EXPECT_EQ(DirectNetStatusText(32905), "The advise rate is invalid.");
    // The codes just outside the range, 32906 here and 32895 below, give an empty text instead of
    // a neighbour's message.
    EXPECT_EQ(DirectNetStatusText(32906), "");
    EXPECT_EQ(DirectNetStatusText(32895), "");
}

}  // namespace
}  // namespace qy::dnet
