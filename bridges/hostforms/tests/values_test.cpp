// Values between a device server's buffer and a host program's doubles, checked on the buffer's bytes as the
// device server receives them and from bytes as a device server delivers them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "bridges/hostforms/host_values.h"
#include "platform/com/oleauto.h"

namespace qy::bridges {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A power of two, so the double is exact; it is the first value above the int64 range.
constexpr double kTwoTo63 = 9223372036854775808.0;
// Stands for whatever int64 cannot hold, but it is also the true result for -2^63, so a caller
// cannot tell overflow from this value alone.
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

// Gives the object's bytes in the machine's own order. Comparing bytes lets a NaN row match, where
// == on two NaNs is false.
template <typename T>
Bytes BytesOf(T value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Casting an out-of-range double to an integer is undefined in C++, so the range has to be tested
// before the cast. The cases stand on both sides of the limits: 2^63 - 1024 converts, 2^63 does
// not.
TEST(ValuesTest, DoublesTruncateTowardZeroAndOutOfRangeGivesTheMostNegative) {
    const struct {
        double value;
        std::int64_t expected;
    } cases[] = {
        {1.9, 1},
        {-1.9, -1},
        {-0.5, 0},
        {0.0, 0},
        {4294967295.0, 4294967295},
        {-kTwoTo63, kMin64},  // in range, exactly
        {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
        {kTwoTo63, kMin64},
        {-1.8446744073709552e19, kMin64},
        {1e300, kMin64},
        {std::numeric_limits<double>::infinity(), kMin64},
        {-std::numeric_limits<double>::infinity(), kMin64},
        {std::numeric_limits<double>::quiet_NaN(), kMin64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncateToInt64(c.value), c.expected);
    }
}

TEST(ValuesTest, DoublesReachTheBufferAsTheTableSays) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The integer rows follow from truncating to 64 bits and keeping the low bytes: 65537 is
    // 0x10001, so I2 gets 1, and 300 is 0x12C, so UI1 gets 44. NaN becomes the most negative
    // int64, whose low 32 bits are zero, hence 0 for I4 and UI4. BOOL gets the number itself, so
    // 1.0 stays 1 and does not turn into -1.
    const struct {
        const char* name;
        VARTYPE vt;
        double value;
        Bytes expected;
    } cases[] = {
        {"I2 positive truncated", VT_I2, 1.9, BytesOf<std::int16_t>(1)},
        {"I2 negative truncated", VT_I2, -1.9, BytesOf<std::int16_t>(-1)},
        {"I2 low bits", VT_I2, 65537.0, BytesOf<std::int16_t>(1)},
        {"I4 low bits", VT_I4, 4294967297.0, BytesOf<std::int32_t>(1)},
        {"I4 NaN", VT_I4, nan, BytesOf<std::int32_t>(0)},
        {"I4 beyond 64 bits", VT_I4, 1e300, BytesOf<std::int32_t>(0)},
        {"R4 nearest float", VT_R4, 0.1, BytesOf<float>(0.1f)},
        {"R8 copied", VT_R8, -123.456e-200, BytesOf<double>(-123.456e-200)},
        {"R8 NaN copied", VT_R8, nan, BytesOf<double>(nan)},
        {"BOOL one", VT_BOOL, 1.0, BytesOf<std::int16_t>(1)},
        {"BOOL minus one", VT_BOOL, -1.0, BytesOf<std::int16_t>(-1)},
        {"I1 low bits", VT_I1, 200.0, BytesOf<std::int8_t>(-56)},
        {"UI1 low bits", VT_UI1, 300.0, BytesOf<std::uint8_t>(44)},
        {"UI1 negative", VT_UI1, -1.0, BytesOf<std::uint8_t>(255)},
        {"UI2 negative", VT_UI2, -2.5, BytesOf<std::uint16_t>(0xFFFE)},
        {"UI4 top", VT_UI4, 4294967295.0, BytesOf<std::uint32_t>(4294967295u)},
        {"UI4 NaN", VT_UI4, nan, BytesOf<std::uint32_t>(0)},
        {"I8 truncated", VT_I8, -9007199254740993.0, BytesOf<std::int64_t>(-9007199254740992)},
        {"I8 at 2^63", VT_I8, kTwoTo63, BytesOf<std::int64_t>(kMin64)},
        {"UI8 beyond int64", VT_UI8, 1.5e19, BytesOf<std::int64_t>(kMin64)},
        {"UI8 NaN", VT_UI8, nan, BytesOf<std::int64_t>(kMin64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the case before the write if the size is wrong, because the element below is
        // allocated from the expected bytes.
        ASSERT_EQ(ConvertedElementSize(c.vt), c.expected.size());
        Bytes element(c.expected.size() + 1, 0xA5);  // one guard byte past the element
        ASSERT_TRUE(DoubleToElement(c.vt, c.value, element.data()));
        EXPECT_EQ(Bytes(element.begin(), element.end() - 1), c.expected);
        EXPECT_EQ(element.back(), 0xA5) << "written past the element";
    }
}

TEST(ValuesTest, BufferElementsReachTheProgramAsTheTableSays) {
    // UI8 is read as signed, so 2^63 comes out negative and the top value as -1, while the smaller
    // unsigned types keep their sign-free value. 9007199254740993 is 2^53 + 1, which no double
    // holds, and it rounds to the even neighbour. The R4 row expects the widened float, which
    // differs from the double 0.1.
    const struct {
        const char* name;
        VARTYPE vt;
        Bytes element;
        double expected;
    } cases[] = {
        {"I2 signed", VT_I2, BytesOf<std::int16_t>(-32768), -32768.0},
        {"I4 signed", VT_I4, BytesOf<std::int32_t>(-2147483647 - 1), -2147483648.0},
        {"R4 exact", VT_R4, BytesOf<float>(0.1f), static_cast<double>(0.1f)},
        {"R8 copied", VT_R8, BytesOf<double>(6.02214076e23), 6.02214076e23},
        {"BOOL true", VT_BOOL, BytesOf<std::int16_t>(-1), -1.0},
        {"I1 signed", VT_I1, BytesOf<std::int8_t>(-128), -128.0},
        {"UI1 unsigned", VT_UI1, BytesOf<std::uint8_t>(255), 255.0},
        {"UI2 unsigned", VT_UI2, BytesOf<std::uint16_t>(65535), 65535.0},
        {"UI4 unsigned exact", VT_UI4, BytesOf<std::uint32_t>(4294967295u), 4294967295.0},
        {"I8 nearest", VT_I8, BytesOf<std::int64_t>(9007199254740993), 9007199254740992.0},
        {"UI8 from 2^63 negative", VT_UI8, BytesOf<std::uint64_t>(9223372036854775808u), -9.223372036854775808e18},
        {"UI8 top negative one", VT_UI8, BytesOf<std::uint64_t>(~0ull), -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ElementToDouble(c.vt, c.element.data()), c.expected);
    }
}

TEST(ValuesTest, TypesOutsideTheTableAreNeverConvertedNorWritten) {
    // VT_INT, VT_UINT and VT_DATE are refused although their storage resembles VT_I4, VT_UI4 and
    // VT_R8. With VT_ARRAY set the type is a different one, so the flag must not be masked off.
    for (const VARTYPE vt : std::initializer_list<VARTYPE>{VT_EMPTY, VT_CY, VT_DATE, VT_BSTR, VT_ERROR, VT_VARIANT, VT_DECIMAL, VT_INT, VT_UINT,
                             static_cast<VARTYPE>(VT_I2 | VT_ARRAY)}) {
        SCOPED_TRACE(vt);
        EXPECT_EQ(ConvertedElementSize(vt), 0u);
        // The fill pattern and the 7.0 values below reveal a write made before the refusal.
        Bytes buffer(8, 0xA5);
        EXPECT_FALSE(DoubleToElement(vt, 1.0, buffer.data()));
        const std::vector<double> values{1.0, 2.0};
        EXPECT_FALSE(DoublesToBuffer(vt, values, buffer));
        EXPECT_EQ(buffer, Bytes(8, 0xA5));
        std::vector<double> out{7.0, 7.0};
        EXPECT_FALSE(BufferToDoubles(vt, buffer, out));
        EXPECT_EQ(out, (std::vector<double>{7.0, 7.0}));
    }
}

TEST(ValuesTest, WholeBuffersConvertElementByElementAndRefuseMismatchedSizes) {
    const std::vector<double> values{1.9, -1.9, 300.0};
    // Three I2 elements take 6 bytes. 300 is 0x012C and is stored low byte first as 2C 01; -1.9
    // truncates to -1, stored as FF FF.
    Bytes buffer(6, 0);
    ASSERT_TRUE(DoublesToBuffer(VT_I2, values, buffer));
    EXPECT_EQ(buffer, (Bytes{0x01, 0x00, 0xFF, 0xFF, 0x2C, 0x01}));

    std::vector<double> back(3, 0.0);
    ASSERT_TRUE(BufferToDoubles(VT_I2, buffer, back));
    // The fractions were lost on the way in, so the way back gives 1 and -1, not 1.9 and -1.9.
    EXPECT_EQ(back, (std::vector<double>{1.0, -1.0, 300.0}));

    // The buffer must be exactly count * 2 bytes for I2. Three values need 6, so 4 and 7 are
    // refused, and 6 bytes are refused for two values rather than partly filled.
    const struct {
        const char* name;
        std::size_t buffer_size;
        std::size_t count;
    } refused[] = {{"buffer one element short", 4, 3}, {"buffer a byte long", 7, 3}, {"values one short", 6, 2}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Bytes sized(c.buffer_size, 0xA5);
        const std::vector<double> some(c.count, 1.0);
        EXPECT_FALSE(DoublesToBuffer(VT_I2, some, sized));
        // The sizes are compared before the first element is converted, so even the part that
        // would fit stays untouched.
        EXPECT_EQ(sized, Bytes(c.buffer_size, 0xA5));
        std::vector<double> out(c.count, 7.0);
        EXPECT_FALSE(BufferToDoubles(VT_I2, sized, out));
        EXPECT_EQ(out, std::vector<double>(c.count, 7.0));
    }
}

}  // namespace
}  // namespace qy::bridges
