// The S5 item vocabulary, device settings, value conversions and batch rule, without a line: address texts
// both ways with their derived values, the item check, the S5 float and BCD forms at their edges, and
// which advises merge into one read.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/quarnel/protocol/s5_address.h"
#include "servers/serial/quarnel/protocol/s5_batch.h"
#include "servers/serial/quarnel/protocol/s5_convert.h"
#include "servers/serial/quarnel/protocol/s5_device_settings.h"
#include "servers/serial/quarnel/protocol/s5_status.h"

namespace qy::s5 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Follows each text through parsing and then through the values derived from it. For DB10DW4KF
// with 3 elements the start is 10 * 256 + 4 = 2564, the size is 3 * 2 = 6 bytes, and 2-byte units
// make that 3 units.
TEST(S5Address, ParsesTextsIntoTheirFieldsAndDerivedValues) {
    struct Row {
        const char* text;
        int area, format;
        std::uint16_t number;
        std::uint8_t block, word;
        VARTYPE type;
        // Block areas pack block and word into one start address, block * 256 + word. The word is
        // added at full width although the word field keeps only a byte: DB1DW260 stores word 4
        // but starts at 256 + 260 - 256 = 260.
        std::uint16_t start;
        DWORD unit;  // under 3964
        DWORD count;
        // Units are the bytes divided by the area's unit size, so the same format can count
        // differently: one KY element is 2 units in FB, where a unit is a byte, while one KF
        // element is 1 unit in DB.
        std::uint64_t bytes, units;
    } rows[] = {
        {"DB10DW4KF", kDB, kKF, 0, 10, 4, VT_I2, 2564, 2, 3, 6, 3},
        {"IB12KB", kIB, kKB, 12, 0, 0, VT_UI1, 12, 1, 5, 5, 5},
        {"DX7DW20KG", kDX, kKG, 0, 7, 20, VT_R4, 7 * 256 + 20, 2, 2, 8, 4},
        {"DB300DW4KF", kDB, kKF, 0, 44, 4, VT_I2, 44 * 256 + 4, 2, 1, 2, 1},  // block numbers wrap to a byte
        {"DB1DW260KH", kDB, kKH, 0, 1, 4, VT_UI2, 260, 2, 1, 2, 1},
        {"FB70000KY", kFB, kKY, 70000 & 0xFFFF, 0, 0, VT_UI2, 70000 & 0xFFFF, 1, 1, 2, 2},
        {"CR3KC", kCR, kKC, 3, 0, 0, VT_UI2, 3, 2, 1, 2, 1},
        {"TR1KT", kTR, kKT, 1, 0, 0, VT_UI2, 1, 2, 1, 2, 1},
        {"AB4096KF", kAB, kKF, 4096, 0, 0, VT_I2, 4096, 2, 1, 2, 1},
        {"SA2KS", kSA, kKS, 2, 0, 0, VT_UI2, 2, 2, 1, 2, 1},
        {"QB0KM", kQB, kKM, 0, 0, 0, VT_UI2, 0, 1, 1, 2, 2},
        {"IO5KB", kIO, kKB, 5, 0, 0, VT_UI1, 5, 1, 1, 1, 1},
        {"DB10DW4XX", kDB, kUnknown, 0, 10, 4, VT_EMPTY, 2564, 2, 1, 0, 0},
        {"DB10 DW4KF", kDB, kKF, 0, 10, 4, VT_I2, 2564, 2, 1, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        S5Address a;
        // Parsing is looser than the item check: DB10DW4XX passes here with an unknown format,
        // VT_EMPTY and a size of 0 bytes, and CheckSiemensItem is what turns it away.
        ASSERT_TRUE(ParseSiemensAddress(row.text, a));
        EXPECT_EQ(a.area, row.area);
        EXPECT_EQ(a.format, row.format);
        EXPECT_EQ(a.number, row.number);
        EXPECT_EQ(a.block, row.block);
        EXPECT_EQ(a.word, row.word);
        EXPECT_EQ(SiemensFormatVarType(a.format), row.type);
        EXPECT_EQ(StartAddress(a), row.start);
        EXPECT_EQ(UnitSize(a.area, kProcedure3964), row.unit);
        EXPECT_EQ(ByteSize(a, row.count), row.bytes);
        EXPECT_EQ(UnitCount(a, row.count, kProcedure3964), row.units);
    }
}

TEST(S5Address, RefusesTextsThatDoNotParse) {
    // KF plus 18 letters makes a rest of 20 characters, one more than the parser accepts.
    const std::string longRest = "FB1KF" + std::string(18, 'A');  // 20 characters after the number
    for (const char* text : {"", "DB", "DB10", "DB10KF", "XY5KF", "db10dw4kf", "D B10DW4KF", "IB", "IB12", "DB10DW",
                             "DB10DWKF", "DB10DW4", longRest.c_str()}) {
        SCOPED_TRACE(text);
        S5Address a;
        // Seeded with a valid code so that the check below proves a failed parse resets the format
        // to kUnknown and does not leave an old one in place.
        a.format = 3;
        EXPECT_FALSE(ParseSiemensAddress(text, a));
        EXPECT_EQ(a.format, kUnknown);
    }
    S5Address a;
    EXPECT_TRUE(ParseSiemensAddress("FB1KF" + std::string(17, 'A'), a)) << "a rest of 19 characters is allowed";
}

// Area and format codes are positions in fixed tables, so the arrays here must keep the tables'
// order. Reordering them would change the meaning of a code in all the functions that take one.
TEST(S5Address, FormatsNamesAndTables) {
    std::string text;
    EXPECT_TRUE(FormatSiemensAddress(text, kDX, kKG, 0, 7, 20));
    EXPECT_EQ(text, "DX7DW20KG");
    EXPECT_TRUE(FormatSiemensAddress(text, kAB, kKF, 4096, 0, 0));
    EXPECT_EQ(text, "AB4096KF");
    // An unknown format is not an error: the text is built without a suffix, giving FB3.
    EXPECT_TRUE(FormatSiemensAddress(text, kFB, 42, 3, 0, 0));
    EXPECT_EQ(text, "FB3");
    // Area 10 is one past the table. The call fails and also clears the text, which still held FB3
    // from the call before.
    EXPECT_FALSE(FormatSiemensAddress(text, 10, kKF, 1, 0, 0));
    EXPECT_EQ(text, "");
    const char* areas[] = {"DB", "DX", "IB", "QB", "FB", "IO", "CR", "TR", "AB", "SA"};
    // The letter at each position belongs to the area at the same position above, so IB is 'E', FB
    // is 'M' and CR is 'Z'.
    const char letters[] = "DXEAMPZTSB";
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(SiemensAreaCode(areas[i]), i);
        EXPECT_EQ(SiemensAreaName(i), areas[i]);
        EXPECT_EQ(AreaLetter(i), static_cast<std::uint8_t>(letters[i]));
    }
    const char* formats[] = {"KM", "KH", "KB", "KY", "KF", "KG", "KC", "KT", "KS"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(SiemensFormatCode(formats[i]), i);
        EXPECT_EQ(SiemensFormatName(i), formats[i]);
    }
    EXPECT_EQ(SiemensAreaCode("db"), kUnknown);
    EXPECT_EQ(SiemensFormatName(9), "");
    EXPECT_EQ(SiemensFormatVarType(-1), VT_EMPTY);
    // The absolute area is the one whose unit depends on the procedure: a byte under AS511, a word
    // under 3964 and 3964(R). An area outside the table has a unit of 0, which callers must not
    // divide by.
    EXPECT_EQ(UnitSize(kAB, kProcedureAS511), 1u);
    EXPECT_EQ(UnitSize(kAB, kProcedure3964R), 2u);
    EXPECT_EQ(UnitSize(10, kProcedure3964), 0u);
}

// Tries the item rules on top of the syntax. In these rows KB is refused in the word-sized areas
// DB, DX, AB and SA but accepted in FB and IB, CR takes KC and not KF, TR takes KT and not KC, and
// AS511 accepts DB and AB but neither DX nor IB. Procedures outside 0 to 2 are refused.
TEST(S5Address, ChecksItemsForTheirProcedure) {
    struct Row {
        const char* text;
        int procedure;
        bool valid;
    } rows[] = {
        {"DB10DW4KF", 0, true},
        {"DB10DW4KB", 0, false},
        {"CR3KF", 0, false},
        {"TR1KC", 0, false},
        {"CR3KC", 0, true},
        {"TR1KT", 1, true},
        {"DB10KF", 0, false},
        {"XY5KF", 0, false},
        {"IB12KB", 2, false},
        {"AB4096KF", 2, true},
        {"IB12KB", 0, true},
        {"AB4096KF", 0, true},
        {"DB5DW0KG", 2, true},
        {"DX1DW0KF", 2, false},
        {"DB10DW4KF", 3, false},
        {"DB10DW4KF", -1, false},
        {"AB0KB", 1, false},
        {"SA0KB", 0, false},
        {"DX0DW0KB", 0, false},
        {"FB0KB", 1, true},
        // A format outside the table would make an item of no bytes.
        {"DB10DW4XX", 0, false},
        {"FB1ZZ", 0, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CheckSiemensItem(row.text, row.procedure), row.valid) << row.text << " under " << row.procedure;
    }
    // Inputs and timers can only be read; flags and absolute memory can also be written. A server
    // write to a read-only area is turned away before it reaches the line.
    EXPECT_EQ(AreaAccess(kIB), kAccessReadOnly);
    EXPECT_EQ(AreaAccess(kTR), kAccessReadOnly);
    EXPECT_EQ(AreaAccess(kFB), kAccessReadWrite);
    EXPECT_EQ(AreaAccess(kAB), kAccessReadWrite);
}

// The expected fields are procedure, retry, batch and transfer limit, and the defaults are 0, 1, 1
// and 128. Parsing stops at the first value it cannot read: with Protocol=x the Retry=5 behind it
// is not taken either, so the retry count stays 1.
TEST(S5DeviceSettings, ReadsWhatIsThereAndDefaultsTheRest) {
    struct Row {
        const char* text;
        DeviceSettings expected;
    } rows[] = {
        {"Protocol=1;Retry=3;Batch=0;MaxTransfer=64", {1, 3, 0, 64}},
        {"Protocol=2;Retry=5", {2, 5, 1, 128}},
        {"", {0, 1, 1, 128}},
        {"Protocol=x;Retry=5", {0, 1, 1, 128}},
        {"Protocol=3;Retry=2;Batch=1;MaxTransfer=1000", {3, 2, 1, 1000}},
        {"Protocol=0;Retry=99999999999;Batch=1;MaxTransfer=-5", {0, 2147483647, 1, -5}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseDeviceSettings(row.text), row.expected) << row.text;
    }
    EXPECT_EQ(FormatDeviceSettings({1, 3, 0, 64}), "Protocol=1;Retry=3;Batch=0;MaxTransfer=64");
}

TEST(S5Convert, FloatsBothWays) {
    // The biggest mantissa, 0x7FFFFF, with the biggest exponent, 127. The largest host float would
    // need exponent 128, so it is held at this value.
    const float largest = std::ldexp(static_cast<float>(0x7FFFFF) / 0x800000, 127);
    struct Row {
        float value;
        Bytes wire;
        // Kept apart from value because held inputs do not come back as they went in: infinity
        // returns as largest, and 2^-140 returns as 0.
        float back;  // what the wire form reads as
    } rows[] = {
        {1.0f, {0x01, 0x40, 0x00, 0x00}, 1.0f},
        {-1.0f, {0x01, 0xC0, 0x00, 0x00}, -1.0f},
        {0.0f, {0x00, 0x00, 0x00, 0x00}, 0.0f},
        {0.5f, {0x00, 0x40, 0x00, 0x00}, 0.5f},
        {3.0f, {0x02, 0x60, 0x00, 0x00}, 3.0f},
        {-0.75f, {0x00, 0xA0, 0x00, 0x00}, -0.75f},
        {std::ldexp(1.0f, 100), {0x65, 0x40, 0x00, 0x00}, std::ldexp(1.0f, 100)},
        {std::ldexp(1.0f, -120), {0x89, 0x40, 0x00, 0x00}, std::ldexp(1.0f, -120)},
        // Beyond the S5 exponents: held at the largest magnitude, or 0 below the smallest; never wrapped.
        {std::numeric_limits<float>::max(), {0x7F, 0x7F, 0xFF, 0xFF}, largest},
        {std::numeric_limits<float>::infinity(), {0x7F, 0x7F, 0xFF, 0xFF}, largest},
        {-std::numeric_limits<float>::infinity(), {0x7F, 0x80, 0x00, 0x01}, -largest},
        {std::ldexp(1.0f, -140), {0x00, 0x00, 0x00, 0x00}, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        std::array<std::uint8_t, 4> wire{};
        ASSERT_TRUE(FloatToS5(row.value, wire));
        EXPECT_EQ(Bytes(wire.begin(), wire.end()), row.wire);
        EXPECT_EQ(S5ToFloat(std::span<const std::uint8_t, 4>(row.wire.data(), 4)), row.back);
    }
    // Filled with 9 so that a refused NaN can be seen to leave the output alone.
    std::array<std::uint8_t, 4> wire{9, 9, 9, 9};
    EXPECT_FALSE(FloatToS5(std::numeric_limits<float>::quiet_NaN(), wire));
    EXPECT_EQ(wire[0], 9);
    // The mantissa keeps 23 bits and its sign: 1/3 is truncated toward zero.
    ASSERT_TRUE(FloatToS5(1.0f / 3.0f, wire));
    // 1/3 is 0.6666... * 2^-1, so the exponent is FF. The mantissa 0.6666... * 0x800000 is
    // 5592405.33, cut to 0x555555.
    EXPECT_EQ(Bytes(wire.begin(), wire.end()), (Bytes{0xFF, 0x55, 0x55, 0x55}));
    // The lowest exponent, 0x80, is -128, and a mantissa of 0x400000 is 0.5, which gives 2^-129.
    // The host float can still hold that, so reading does not flush it to 0.
    EXPECT_EQ(S5ToFloat(std::span<const std::uint8_t, 4>(Bytes{0x80, 0x40, 0, 0}.data(), 4)), std::ldexp(1.0f, -129));
}

// Four BCD digits fit in a word, so larger numbers keep their last four: 10000 becomes 0000 and
// 65535 becomes 5535. Going back, 0x00FA counts as 15 * 10 + 10 = 160.
TEST(S5Convert, BcdBothWays) {
    EXPECT_EQ(BinToBCD(1234), 0x1234);
    EXPECT_EQ(BinToBCD(0), 0);
    EXPECT_EQ(BinToBCD(9999), 0x9999);
    EXPECT_EQ(BinToBCD(10000), 0x0000);
    EXPECT_EQ(BinToBCD(65535), 0x5535);
    EXPECT_EQ(BCDToBin(0x0987), 987);
    EXPECT_EQ(BCDToBin(0x9999), 9999);
    EXPECT_EQ(BCDToBin(0x00FA), 160);  // nibbles above 9 count at their value
    EXPECT_EQ(BCDToBin(0xFFFF), 16665);
}

// Both directions convert whole elements and stop at whichever buffer ends first. WireToCaller
// returns the number it converted; CallerToWire returns success and fills elements the caller did
// not supply with 0.
TEST(S5Convert, ElementsByFormatBoundedByBothBuffers) {
    auto host16 = [](std::uint16_t v) {
        Bytes b(2);
        std::memcpy(b.data(), &v, 2);
        return b;
    };
    // Wire to caller.
    Bytes caller(4, 0xEE);
    // KC is BCD on the wire, so 09 87 reaches the caller as the binary number 987, not as 0x0987.
    EXPECT_EQ(WireToCaller(kKC, 2, Bytes{0x09, 0x87, 0x12, 0x34}, caller), 2u);
    EXPECT_EQ(Bytes(caller.begin(), caller.begin() + 2), host16(987));
    EXPECT_EQ(Bytes(caller.begin() + 2, caller.end()), host16(1234));
    EXPECT_EQ(WireToCaller(kKF, 1, Bytes{0xFF, 0xFE}, caller), 1u);
    EXPECT_EQ(Bytes(caller.begin(), caller.begin() + 2), host16(0xFFFE));
    // A partial last element is left alone on either side.
    Bytes small(3, 0xEE);
    // Three bytes have room for one 16-bit element. The second is dropped whole, and the spare
    // byte keeps its EE filler.
    EXPECT_EQ(WireToCaller(kKH, 2, Bytes{0x12, 0x34, 0x56, 0x78}, small), 1u);
    EXPECT_EQ(small[2], 0xEE);
    Bytes eight(8);
    // Here the wire is the short side: six bytes hold one 4-byte float and half of another, so the
    // count is 1 although the caller has room for 2.
    EXPECT_EQ(WireToCaller(kKG, 2, Bytes{0x01, 0x40, 0x00, 0x00, 0x01, 0x40}, eight), 1u);
    EXPECT_EQ(WireToCaller(kUnknown, 1, Bytes{1, 2}, caller), 0u);

    // Caller to wire.
    Bytes wire(4, 0xEE);
    ASSERT_TRUE(CallerToWire(kKC, 2, host16(1234), wire));
    EXPECT_EQ(wire, (Bytes{0x12, 0x34, 0x00, 0x00})) << "an element beyond the caller's data is 0";
    Bytes narrow(3, 0xEE);
    // Words are swapped from host order to high byte first, so 41 42 goes out as 42 41 on a
    // little-endian host. The third wire byte cannot hold a word and stays EE.
    ASSERT_TRUE(CallerToWire(kKS, 2, Bytes{0x41, 0x42, 0x43, 0x44}, narrow));
    EXPECT_EQ(narrow, (Bytes{0x42, 0x41, 0xEE})) << "format-sized elements never run past the wire buffer";
    Bytes kb(2, 0);
    // KB elements are single bytes, so they are copied in order with no swap.
    ASSERT_TRUE(CallerToWire(kKB, 2, Bytes{7, 8}, kb));
    EXPECT_EQ(kb, (Bytes{7, 8}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Bytes floats(4);
    std::memcpy(floats.data(), &nan, 4);
    Bytes out(4);
    EXPECT_FALSE(CallerToWire(kKG, 1, floats, out));
}

// Tries adding one advise to the range of units a batch already reads. A join must widen the range
// to cover both and stay within the limit; a refusal must leave the range as it was, so that the
// batch can go on to try the next candidate.
TEST(S5Batch, AdvisesJoinAReadWhenTheirUnitsLineUp) {
    // Data words of one block: unit 2 bytes, one unit per KF element, two per KG element.
    const long limit128 = BatchLimit(128, 2);
    // The limit is in units, not bytes: 128 bytes of 2-byte units are 64, and 8 bytes are 4.
    EXPECT_EQ(limit128, 64);
    EXPECT_EQ(BatchLimit(1000, 2), 64) << "MaxTransfer above 128 counts as 128";
    EXPECT_EQ(BatchLimit(8, 2), 4);
    EXPECT_EQ(BatchLimit(128, 1), 128);
    struct Row {
        const char* name;
        // Ranges are half-open, first unit to one past the last: {0, 1} is DW0 alone, and adding
        // DW2 gives {0, 3}, which also reads DW1 in between.
        UnitRange range;
        BatchCandidate candidate;
        // Compared with the length of the joined range, gaps included. With a limit of 4, DW0 and
        // DW2 need 3 units and join; DW0 and DW10 would need 11 and do not.
        long limit;
        bool joins;
        UnitRange after;
    } rows[] = {
        {"DW2 after DW0", {0, 1}, {2, 1, 1, 2}, 64, true, {0, 3}},
        {"DW1 after DW0 grows by one unit", {0, 1}, {1, 1, 1, 2}, 64, false, {0, 1}},
        {"DW1 inside DW0-DW2", {0, 3}, {1, 1, 1, 2}, 64, true, {0, 3}},
        {"DW10 beyond a limit of 4", {0, 1}, {10, 1, 1, 2}, 4, false, {0, 1}},
        {"DW2 within a limit of 4", {0, 1}, {2, 1, 1, 2}, 4, true, {0, 3}},
        {"before the range", {4, 5}, {0, 1, 1, 2}, 64, true, {0, 5}},
        {"before, off the element grid", {4, 8}, {1, 2, 1, 2}, 64, false, {4, 8}},
        {"covering the range", {2, 3}, {0, 5, 5, 2}, 64, true, {0, 5}},
        {"covering, longer than the limit", {2, 3}, {0, 5, 5, 2}, 4, false, {2, 3}},
        {"a KG element before a KF range", {2, 4}, {0, 2, 1, 2}, 64, true, {0, 4}},
        {"bytes of a flag area", {0, 1}, {1, 1, 1, 1}, 128, true, {0, 2}},
        {"no elements", {0, 1}, {1, 1, 0, 1}, 128, false, {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UnitRange range = row.range;
        // In these rows the range grows by a multiple of the candidate's last figure or not at
        // all. DW1 after DW0 grows it by 1 where that figure is 2 and is refused, while the same
        // step in a flag area, where it is 1, is taken.
        EXPECT_EQ(JoinRange(range, row.candidate, row.limit), row.joins);
        EXPECT_EQ(range, row.after);
    }
}

// A member's offset in the batch's data is its distance from the batch start times the unit size:
// units 100 to 103 are 3 apart, so 6 bytes in words and 3 in bytes. Using the wrong unit size
// would hand a member another item's data.
TEST(S5Batch, MembersLieAtTheirUnitsTimesTheBatchAreasUnit) {
    DWORD offset = 0;
    ASSERT_TRUE(MemberOffset(0, 2, 2, offset));
    EXPECT_EQ(offset, 4u);
    // The absolute area counts words under the telegram procedures: DW-sized steps, not bytes.
    ASSERT_TRUE(MemberOffset(100, 103, UnitSize(kAB, kProcedure3964), offset));
    EXPECT_EQ(offset, 6u);
    ASSERT_TRUE(MemberOffset(100, 103, UnitSize(kAB, kProcedureAS511), offset));
    EXPECT_EQ(offset, 3u);
    // A member that starts before its batch is refused, since the unsigned offset has no way to
    // express a negative distance.
    EXPECT_FALSE(MemberOffset(5, 4, 2, offset));
}

// Texts are compared exactly, blanks included, because callers receive them as they stand;
// trimming the one for 32926 would change what ErrorMsg returns.
TEST(S5Status, TextsKeepTheirTrailingBlanks) {
    EXPECT_EQ(SiemensStatusText(32897), "Unexpected response from device. May be using wrong protocol.");
    EXPECT_EQ(SiemensStatusText(32926), "Data block error. ");
    EXPECT_EQ(SiemensStatusText(32916),
              "Access not permissible or not enabled to the memory type and/or memory location.");
    // An error number without a text of its own reads as an unrecognised one; past 255 nothing is returned.
    EXPECT_EQ(SiemensStatusText(32907), "Unrecognized error code in reply telegram.");
    // The highest error number, 0xFF, maps to 32906 + 255 = 33161 and still gets the general text.
    // The status after it belongs to no reply error and yields an empty string.
    EXPECT_EQ(SiemensStatusText(ReplyErrorStatus(0xFF)), "Unrecognized error code in reply telegram.");
    EXPECT_EQ(SiemensStatusText(ReplyErrorStatus(0xFF) + 1), "");
    EXPECT_EQ(ReplyErrorStatus(0x0A), 32916u);
}

}  // namespace
}  // namespace qy::s5
