// Generator values at fixed readings, the value store per native type, and the pseudo-random sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/base/status_codes.h"
#include "framework/base/time_base.h"
#include "platform/com/oleauto.h"
#include "platform/win32/clock.h"
#include "servers/serial/yarrock/generators.h"
#include "servers/serial/yarrock/random_source.h"
#include "servers/serial/yarrock/value_store.h"

namespace qy::yarrock {
namespace {

// A draw of 0 gives the first parameter and kRandomMax the second, even when the first is the
// larger. The middle check maps 16384 of 32767 onto -1..1: -1 + 2 * 16384 / 32767 = 1 / 32767,
// just above zero. Equal bounds make the span 0, so the draw has no effect.
TEST(Generators, RandomSpansTheRangeInEitherOrder) {
    EXPECT_DOUBLE_EQ(RandomValue(0, 100, 0), 0);
    EXPECT_DOUBLE_EQ(RandomValue(0, 100, kRandomMax), 100);
    EXPECT_DOUBLE_EQ(RandomValue(10, 0, 0), 10);
    EXPECT_DOUBLE_EQ(RandomValue(10, 0, kRandomMax), 0);
    EXPECT_NEAR(RandomValue(-1, 1, 16384), 1.0 / kRandomMax, 1e-12);
    for (int r : {0, 1, 16000, kRandomMax}) {
        EXPECT_DOUBLE_EQ(RandomValue(5, 5, r), 5);
    }
}

TEST(Generators, LineAndSineFollowTimeInMilliseconds) {
    EXPECT_DOUBLE_EQ(LineValue(0, 0.5, 7), 7);
    EXPECT_DOUBLE_EQ(LineValue(100, 0.5, 7), 57);
    EXPECT_DOUBLE_EQ(LineValue(100, -2, 0), -200);
    EXPECT_DOUBLE_EQ(SineValue(0, 2, 4000), 0);
    EXPECT_DOUBLE_EQ(SineValue(1000, 2, 4000), 2 * std::sin(1000 * (6.283185307 / 4000)));
    EXPECT_NEAR(SineValue(1000, 2, 4000), 2, 1e-9);  // a quarter period
    EXPECT_NEAR(SineValue(3000, 2, 4000), -2, 1e-9);
}

// The counter runs at 10,000 units per millisecond here. A difference of 9,999 units therefore
// still counts as 0 ms, 10,000 units as 1 ms, and 1,000,000,000 units as 100,000 ms.
TEST(Generators, ElapsedTimeDropsTheRemainderOfAMillisecond) {
    FakeCounter counter(10'000'000, 5'000'000);
    SetCounterSource(&counter);
    InitTimeBase();
    const CTimeStamp created(5'000'000);
    EXPECT_EQ(ElapsedMilliseconds(created, CTimeStamp(5'000'000)), 0);
    EXPECT_EQ(ElapsedMilliseconds(created, CTimeStamp(5'009'999)), 0);
    EXPECT_EQ(ElapsedMilliseconds(created, CTimeStamp(5'010'000)), 1);
    EXPECT_EQ(ElapsedMilliseconds(created, CTimeStamp(5'000'000 + 1'000'000'000)), 100'000);
    // The source is a pointer to the local counter, so it has to be dropped before the test
    // returns. The checks above are EXPECTs, which do not leave the function early, so this line
    // is reached even when one fails.
    SetCounterSource(nullptr);
}

// Seed 1 must give the well-known opening numbers of the Microsoft C runtime's rand. The largest
// 32-bit seed then checks that no draw leaves 0..kRandomMax, the range on which RandomValue's
// scaling relies.
TEST(CrtRandom, ProducesTheRuntimeSequence) {
    CrtRandom seeded(1);
    std::vector<int> drawn;
    for (int i = 0; i < 4; ++i) {
        drawn.push_back(seeded.Next());
    }
    EXPECT_EQ(drawn, (std::vector<int>{41, 18467, 6334, 26500}));
    CrtRandom wide(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        const int r = wide.Next();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, kRandomMax);
    }
}

// The bytes StoreValue leaves in an 8-byte buffer that started as 0xAA.
std::vector<BYTE> Stored(double value, VARTYPE type, DWORD* result = nullptr) {
    // The filler makes unwritten bytes visible: a zeroed buffer could not tell a stored 0 from
    // nothing stored.
    std::vector<BYTE> buffer(8, 0xAA);
    const DWORD status = StoreValue(value, type, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (result != nullptr) {
        *result = status;
    }
    return buffer;
}

// Lays the expected value over the same 0xAA filler that Stored uses. Comparing the whole buffers
// thus checks the element and also that the bytes behind it were left alone.
template <class T>
std::vector<BYTE> Bytes(T value) {
    std::vector<BYTE> buffer(8, 0xAA);
    std::memcpy(buffer.data(), &value, sizeof value);
    return buffer;
}

// Integer types drop the fraction first and then keep the low bits: 300 = 256 + 44 stores 44,
// 65537 = 65536 + 1 stores 1, and 4294967298 = 2^32 + 2 stores 2. R4 turns an overflow into
// infinity instead of failing. A type the store does not handle reports success yet writes
// nothing, so success alone does not prove that a value arrived.
TEST(StoreValue, StoresOneElementOfTheNativeType) {
    const struct {
        const char* name;
        double value;
        VARTYPE type;
        std::vector<BYTE> expected;
    } cases[] = {
        {"I1 truncates", 41.9, VT_I1, Bytes<std::int8_t>(41)},
        {"I1 low 8 bits", 300.0, VT_I1, Bytes<std::uint8_t>(44)},
        {"UI1 negative wraps", -1.0, VT_UI1, Bytes<std::uint8_t>(255)},
        {"I2 truncates toward zero", -2.9, VT_I2, Bytes<std::int16_t>(-2)},
        {"I2 below one is 0", 0.99997, VT_I2, Bytes<std::int16_t>(0)},
        {"UI2 low 16 bits", 65537.0, VT_UI2, Bytes<std::uint16_t>(1)},
        {"I4", -123456.7, VT_I4, Bytes<std::int32_t>(-123456)},
        {"UI4 low 32 bits", 4294967298.0, VT_UI4, Bytes<std::uint32_t>(2)},
        {"R4 rounds", 0.1, VT_R4, Bytes<float>(0.1f)},
        {"R4 beyond its range", 1e300, VT_R4, Bytes<float>(std::numeric_limits<float>::infinity())},
        {"R4 below its range", -1e300, VT_R4, Bytes<float>(-std::numeric_limits<float>::infinity())},
        {"R8", 0.1, VT_R8, Bytes<double>(0.1)},
        {"BOOL gets nothing", 1.0, VT_BOOL, std::vector<BYTE>(8, 0xAA)},
        {"BSTR gets nothing", 1.0, VT_BSTR, std::vector<BYTE>(8, 0xAA)},
        {"I8 gets nothing", 1.0, VT_I8, std::vector<BYTE>(8, 0xAA)},
    };
    for (const auto& c : cases) {
        DWORD result = 1;
        EXPECT_EQ(Stored(c.value, c.type, &result), c.expected) << c.name;
        EXPECT_EQ(result, status::kSuccess) << c.name;
    }
}

// The conversion goes through a signed 64-bit integer, so the limit is the same for every integer
// type, however narrow. 2^63 is the first positive double that no longer fits, and a refusal
// leaves the buffer as it was.
TEST(StoreValue, RefusesValuesWithoutAnIntegerForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double value : {nan, inf, -inf, 9223372036854775808.0, -1e30}) {
        for (VARTYPE type : {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4}) {
            DWORD result = 0;
            EXPECT_EQ(Stored(value, type, &result), std::vector<BYTE>(8, 0xAA)) << value << " " << type;
            EXPECT_EQ(result, status::kConversionFailed);
        }
    }
    DWORD result = 0;
    Stored(-9223372036854775808.0, VT_I4, &result);  // exactly -2^63 still has one
    EXPECT_EQ(result, status::kSuccess);
}

// Three bytes hold neither a 4-byte nor an 8-byte element. The store must refuse outright, without
// leaving a partial value.
TEST(StoreValue, NeverWritesPastTheBuffer) {
    std::vector<BYTE> buffer(3, 0xAA);
    EXPECT_EQ(StoreValue(1.0, VT_I4, buffer.data(), 3), status::kConversionFailed);
    EXPECT_EQ(StoreValue(1.0, VT_R8, buffer.data(), 3), status::kConversionFailed);
    EXPECT_EQ(buffer, std::vector<BYTE>(3, 0xAA));
}

}  // namespace
}  // namespace qy::yarrock
