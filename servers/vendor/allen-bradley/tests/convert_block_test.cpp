// The conversions between the caller's types and the PLC data types, the big-endian character words, and
// the widening of a grouped read's block, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "servers/vendor/allen-bradley/protocol/ab_address.h"
#include "servers/vendor/allen-bradley/protocol/ab_block.h"
#include "servers/vendor/allen-bradley/protocol/ab_convert.h"

namespace qy::ab {
namespace {

using Bytes = std::vector<BYTE>;

// Gives the bytes of a value as they lie in memory, which is the form ConvertElement reads and
// writes. The type is named at each call because it sets the length: B<std::int16_t>(7) is 2
// bytes, while a plain 7 would be an int.
template <class T>
Bytes B(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// For a row that is refused, only the length of the expected bytes counts, as the size of the
// output buffer; their content is not compared.
struct ConvertCase {
    const char* name;
    VARTYPE from;
    Bytes source;
    VARTYPE to;
    Bytes expected;
    DWORD status = 0;
};

// Every PLC data type (VT_I1, VT_I2, VT_I4, VT_R4, VT_UI1, VT_UI2) against the caller's types, both ways.
TEST(ConvertElement, TheServersTableBothWays) {
    // The target type chooses the rule. VT_I2 refuses a signed or float value out of range with
    // 32825: 0x17FFF is 98303, and its low 16 bits would have passed for 32767. An unsigned source
    // or target mostly keeps the low bits, so 0x12345 becomes 0x2345 as VT_UI2. VT_UI1 does both,
    // refusing 300 from VT_I2 but taking 0x34 from the VT_UI2 value 0x1234. To VT_I1 the word
    // 0x1281 leaves 0x81, which is -127.
    const std::vector<ConvertCase> cases{
        // PLC word read as the caller's types
        {"I2 to I4 sign-extended", vt::kI2, B<std::int16_t>(-3), vt::kI4, B<std::int32_t>(-3)},
        {"I2 to R8", vt::kI2, B<std::int16_t>(-3), vt::kR8, B<double>(-3.0)},
        {"I2 to BOOL nonzero", vt::kI2, B<std::int16_t>(7), vt::kBool, B<std::int16_t>(-1)},
        {"I2 to UI2 low 16 bits", vt::kI2, B<std::int16_t>(-1), vt::kUI2, B<std::uint16_t>(0xFFFF)},
        {"I2 to UI4 sign-extended", vt::kI2, B<std::int16_t>(-1), vt::kUI4, B<std::uint32_t>(0xFFFFFFFF)},
        {"I2 to I1 low byte", vt::kI2, B<std::int16_t>(0x1281), vt::kI1, B<std::int8_t>(-127)},
        {"I2 to UI1 in range", vt::kI2, B<std::int16_t>(200), vt::kUI1, B<std::uint8_t>(200)},
        {"I2 to UI1 out of range refused", vt::kI2, B<std::int16_t>(300), vt::kUI1, B<std::uint8_t>(0), 32825},
        {"UI2 to I4 zero-extended", vt::kUI2, B<std::uint16_t>(0xFFFE), vt::kI4, B<std::int32_t>(0xFFFE)},
        {"UI2 to R4 by value", vt::kUI2, B<std::uint16_t>(65535), vt::kR4, B<float>(65535.0F)},
        {"I1 to I2 sign-extended", vt::kI1, B<std::int8_t>(-2), vt::kI2, B<std::int16_t>(-2)},
        {"UI1 to I2 zero-extended", vt::kUI1, B<std::uint8_t>(0xFE), vt::kI2, B<std::int16_t>(0xFE)},
        {"UI1 to BOOL zero", vt::kUI1, B<std::uint8_t>(0), vt::kBool, B<std::int16_t>(0)},
        {"R4 to R8", vt::kR4, B<float>(0.5F), vt::kR8, B<double>(0.5)},
        {"R4 to I2 rounded", vt::kR4, B<float>(2.5F), vt::kI2, B<std::int16_t>(2)},
        {"R4 to I2 out of range refused", vt::kR4, B<float>(1e6F), vt::kI2, B<std::int16_t>(0), 32825},
        {"I4 to I2 in range", vt::kI4, B<std::int32_t>(-32768), vt::kI2, B<std::int16_t>(-32768)},
        // The caller's values written as PLC data
        {"I4 to I2 out of range refused", vt::kI4, B<std::int32_t>(0x17FFF), vt::kI2, B<std::int16_t>(0), 32825},
        {"R8 to R4", vt::kR8, B<double>(-8.0), vt::kR4, B<float>(-8.0F)},
        {"UI4 to I2 low 16 bits", vt::kUI4, B<std::uint32_t>(0x12345678), vt::kI2, B<std::int16_t>(0x5678)},
        {"UI4 to I4 copied", vt::kUI4, B<std::uint32_t>(0xFFFFFFFF), vt::kI4, B<std::int32_t>(-1)},
        {"BOOL to I2", vt::kBool, B<std::int16_t>(-1), vt::kI2, B<std::int16_t>(-1)},
        {"UI2 to UI1 low byte", vt::kUI2, B<std::uint16_t>(0x1234), vt::kUI1, B<std::uint8_t>(0x34)},
        {"I4 to UI2 low 16 bits", vt::kI4, B<std::int32_t>(0x12345), vt::kUI2, B<std::uint16_t>(0x2345)},
        {"I1 to I1 copied", vt::kI1, B<std::int8_t>(-5), vt::kI1, B<std::int8_t>(-5)},
        {"INT kept as it is to I4", vt::kInt, B<std::int32_t>(-9), vt::kI4, B<std::int32_t>(-9)},
        {"I4 to INT kept", vt::kI4, B<std::int32_t>(77), vt::kInt, B<std::int32_t>(77)},
        // Floats truncated toward zero into integers: out of range saturates, NaN gives 0
        {"R8 to I1 truncated", vt::kR8, B<double>(-2.9), vt::kI1, B<std::int8_t>(-2)},
        {"R8 to I1 saturates", vt::kR8, B<double>(1e9), vt::kI1, B<std::int8_t>(127)},
        {"R4 to UI2 negative saturates at 0", vt::kR4, B<float>(-5.0F), vt::kUI2, B<std::uint16_t>(0)},
        {"R4 to UI2 above saturates", vt::kR4, B<float>(70000.0F), vt::kUI2, B<std::uint16_t>(65535)},
        {"R8 to UI4 NaN is 0", vt::kR8, B<double>(std::numeric_limits<double>::quiet_NaN()), vt::kUI4,
         B<std::uint32_t>(0)},
        {"R8 to UI4 infinity saturates", vt::kR8, B<double>(INFINITY), vt::kUI4, B<std::uint32_t>(0xFFFFFFFF)},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is exactly one target element long, so a conversion must write no more than
        // the size of its target type.
        Bytes out(c.expected.size(), 0);
        EXPECT_EQ(ConvertElement(c.from, c.source.data(), c.to, out.data()), c.status);
        // What a refused conversion leaves in the output is not part of the contract tested here.
        if (c.status == 0) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

// Between two buffers, each bounded by its size: a VT_R8 read of floats or a VT_I4 read of words fills no
// more of the smaller side than it holds, and the status is element 0's.
TEST(ConvertElements, StayWithinBothBuffers) {
    // The source holds 12 / 4 = 3 floats, but the target's 19 bytes have room for only 19 / 8 = 2
    // whole doubles, so two are converted although the count asks for 3.
    const std::vector<float> floats{1.5F, -2.0F, 3.0F};
    std::vector<BYTE> doubles(2 * sizeof(double) + 3, 0xEE);  // room for two values and a little
    EXPECT_EQ(ConvertElements(vt::kR4, reinterpret_cast<const BYTE*>(floats.data()), 12, vt::kR8, doubles.data(),
                              doubles.size(), 3),
              0u);
    // The doubles are copied out because a byte vector does not promise to hold objects of that
    // type.
    double first = 0, second = 0;
    std::memcpy(&first, doubles.data(), 8);
    std::memcpy(&second, doubles.data() + 8, 8);
    EXPECT_EQ(first, 1.5);
    EXPECT_EQ(second, -2.0);
    // The three bytes left over are too few for a double and must keep their fill value, which
    // shows that no part of a third value was written.
    EXPECT_EQ(Bytes(doubles.begin() + 16, doubles.end()), (Bytes{0xEE, 0xEE, 0xEE}));

    // Both sides hold two elements here, so the size limits nothing; this part is about the status
    // alone.
    const std::vector<std::int16_t> words{300, 1};
    std::vector<BYTE> bytes(2, 0);
    EXPECT_EQ(ConvertElements(vt::kI2, reinterpret_cast<const BYTE*>(words.data()), 4, vt::kUI1, bytes.data(), 2, 2),
              32825u)
        << "element 0 (300) does not fit a byte";
    // The refusal of element 0 does not end the loop: element 1 is still converted and stored.
    EXPECT_EQ(bytes[1], 1);
}

// Characters stored high byte first: count 5 is 3 words, each word's bytes exchanged, no character beyond
// the count read or written; a write's last word gets 0 beside an odd count's last character.
TEST(SwapCharacterWords, ExchangesEachWordsBytesWithinTheCount) {
    // The words EH, LL and XO become HE, LL and O. The X is the sixth character and falls outside
    // the count of 5, so the last output byte keeps its 0xEE.
    const Bytes words{'E', 'H', 'L', 'L', 'X', 'O'};
    Bytes characters(6, 0xEE);
    // The last argument gives the direction: true turns words read from the PLC into characters,
    // false turns characters into words to be written.
    SwapCharacterWords(words.data(), words.size(), characters.data(), 5, 5, true);
    EXPECT_EQ(characters, (Bytes{'H', 'E', 'L', 'L', 'O', 0xEE}));

    const Bytes text{'a', 'b', 'c', 'd', 'e', 0xEE};
    // The fill of 0x55 shows that the 0 beside the last character is really written and not just
    // left over.
    Bytes raw(6, 0x55);
    // The source size is given as 5, so the 0xEE behind the text must not reach the output. The
    // odd e is the first character of its word and therefore lands in the second byte, after the
    // 0.
    SwapCharacterWords(text.data(), 5, raw.data(), raw.size(), 5, false);
    EXPECT_EQ(raw, (Bytes{'b', 'a', 'd', 'c', 0, 'e'}));
}

// A Block is its first element and its element count, whereas both limits are in bytes, so element
// counts are multiplied by the element size before they are compared.
struct BlockCase {
    const char* name;
    DWORD e, maxBlock, maxGap;
    Block block;
    LONG p;
    DWORD n;
    bool widened;
    Block after;
};

// In the first row the block ends before element 10 and the candidate starts at 12, a gap of 2
// elements or 4 bytes: allowed with 8, too far with 2. The result must stay below the block limit
// and not reach it, since 31 words are 62 bytes and pass while 32 words are exactly 64 and do not.
// A candidate that covers the block skips that test, so 100 words are accepted.
TEST(ExtendBlock, WidensWithinTheDevicesLimits) {
    // The gap is measured the same way on the other side: for a block starting at 10, elements 4
    // to 6 leave 3 elements or 6 bytes and join, while 2 to 4 leave 5 elements or 10 bytes and do
    // not. Joined, 4 up to 14 makes a count of 10.
    const std::vector<BlockCase> cases{
        {"N7:12 count 4 after N7:0 count 10, gap 8", 2, 64, 8, {0, 10}, 12, 4, true, {0, 16}},
        {"the same with gap 2 bytes stays apart", 2, 64, 2, {0, 10}, 12, 4, false, {0, 10}},
        {"a candidate covering the block replaces it, whatever its size", 2, 64, 8, {5, 2}, 0, 100, true, {0, 100}},
        {"31 VT_I2 elements in 64 bytes", 2, 64, 64, {0, 10}, 20, 11, true, {0, 31}},
        {"not 32", 2, 64, 64, {0, 10}, 20, 12, false, {0, 10}},
        {"inside the block", 2, 64, 8, {0, 10}, 3, 2, true, {0, 10}},
        {"overlapping the end is a gap of 0", 2, 64, 0, {0, 10}, 8, 4, true, {0, 12}},
        {"overlapping the start is a gap of 0", 2, 64, 0, {10, 10}, 8, 4, true, {8, 12}},
        {"before the block within the gap", 2, 64, 8, {10, 4}, 4, 3, true, {4, 10}},
        {"before the block past the gap", 2, 64, 8, {10, 4}, 2, 3, false, {10, 4}},
        {"a block size of 0 (gap key alone) never groups", 2, 0, 4, {0, 1}, 1, 1, false, {0, 1}},
        {"a block below two elements never groups", 4, 7, 8, {0, 1}, 1, 1, false, {0, 1}},
        {"an element without a size never groups", 0, 64, 8, {0, 1}, 1, 1, false, {0, 1}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ExtendBlock changes its argument, so each row works on a copy.
        Block block = c.block;
        EXPECT_EQ(ExtendBlock(c.e, c.maxBlock, c.maxGap, c.p, c.n, block), c.widened);
        // After a refusal the block has to be unchanged, because a caller may go on to offer it
        // the next candidate.
        EXPECT_EQ(block, c.after);
    }
}

}  // namespace
}  // namespace qy::ab
