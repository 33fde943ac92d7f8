// The layout of a batch read: the span, the batch item and each member's slice of the data.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_batch.h"
#include "servers/serial/modbus/tests/wire_bytes.h"

namespace qy::modbus {
namespace {

using modbus_test::Hex;

// A span is half-open and widening takes the union, gap included: {10, 12} with {20, 21} becomes
// {10, 21}. The result may be exactly as wide as the limit, so {10, 30} passes at 20 and {10, 31}
// does not. A member already inside is taken even when the span is wider than the limit, as at
// limit 5.
TEST(ModbusBatch, SpanGrowsOnlyWithinTheLimit) {
    struct Row {
        const char* name;
        UnitSpan span;
        UnitSpan member;
        DWORD limit;
        bool taken;
        UnitSpan after;
    } rows[] = {
        {"after, fits", {10, 12}, {20, 21}, 100, true, {10, 21}},
        {"after, exactly the limit", {0, 1}, {99, 100}, 100, true, {0, 100}},
        {"after, too far", {0, 1}, {150, 151}, 100, false, {0, 1}},
        {"before, fits", {20, 21}, {10, 12}, 100, true, {10, 21}},
        {"before, too far", {150, 151}, {0, 1}, 100, false, {150, 151}},
        {"around", {20, 21}, {10, 30}, 20, true, {10, 30}},
        {"around, too wide", {20, 21}, {10, 31}, 20, false, {20, 21}},
        {"inside", {10, 30}, {12, 14}, 5, true, {10, 30}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UnitSpan span = row.span;
        EXPECT_EQ(WidenSpan(span, row.member, row.limit), row.taken);
        // Refused rows are compared too: the span must come back as it went in, not half widened.
        EXPECT_EQ(span, row.after);
    }
}

// Registers map one to one: {10, 21} is 11 elements from 10. Bits are read as whole bytes, so the
// start rounds down to a multiple of 8 and the end rounds up: {17, 25} reads bits 16 to 31, two
// bytes, while {16, 24} needs just one.
TEST(ModbusBatch, TheItemABatchReads) {
    EXPECT_EQ(MakeBatchItem(4, {10, 21}), (BatchItem{"4:10", 11, VT_UI2, 10}));
    EXPECT_EQ(MakeBatchItem(3, {0, 125}), (BatchItem{"3:0", 125, VT_UI2, 0}));
    EXPECT_EQ(MakeBatchItem(0, {3, 13}), (BatchItem{"0:0", 2, VT_UI1, 0}));
    EXPECT_EQ(MakeBatchItem(1, {17, 25}), (BatchItem{"1:16", 2, VT_UI1, 16}));
    EXPECT_EQ(MakeBatchItem(1, {16, 24}), (BatchItem{"1:16", 1, VT_UI1, 16}));
}

TEST(ModbusBatch, EachMemberGetsItsSlice) {
    Bytes registers(22);
    // Each byte holds its own index, so an expected slice spells its position: register 20 lies
    // (20 - 10) x 2 = 20 bytes in, hence 14 15.
    for (std::size_t i = 0; i < registers.size(); ++i) {
        registers[i] = static_cast<BYTE>(i);
    }
    const Bytes coils = Hex("08 10 FF");  // coil 3 on, coil 12 on, 16-23 on
    struct Row {
        const char* name;
        const Bytes& data;
        DWORD reference;
        DWORD batchOffset;
        DWORD memberOffset;
        VARTYPE vt;
        DWORD count;
        // No value means the member's bytes do not lie wholly inside the batch data.
        std::optional<Bytes> slice;
    } rows[] = {
        {"first register pair", registers, 4, 10, 10, VT_UI2, 2, Hex("00 01 02 03")},
        {"register 20 starts 20 bytes in", registers, 4, 10, 20, VT_UI2, 1, Hex("14 15")},
        {"float at the end", registers, 3, 10, 19, VT_R4, 1, Hex("12 13 14 15")},
        {"past the batch", registers, 4, 10, 20, VT_UI4, 1, std::nullopt},
        {"before the batch", registers, 4, 10, 9, VT_UI2, 1, std::nullopt},
        {"coil 3", coils, 0, 0, 3, VT_BOOL, 1, Hex("01 00")},
        {"coil 4", coils, 0, 0, 4, VT_BOOL, 1, Hex("00 00")},
        {"coil 12 is bit 4 of byte 1", coils, 0, 0, 12, VT_BOOL, 1, Hex("01 00")},
        {"coil 24 is past the data", coils, 0, 0, 24, VT_BOOL, 1, std::nullopt},
        {"byte of inputs", coils, 1, 8, 16, VT_UI1, 1, Hex("10")},
        {"word of inputs past the data", coils, 1, 8, 24, VT_UI2, 1, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MemberData(row.data, row.reference, row.batchOffset, row.memberOffset, row.vt, row.count),
                  row.slice);
    }
}

}  // namespace
}  // namespace qy::modbus
