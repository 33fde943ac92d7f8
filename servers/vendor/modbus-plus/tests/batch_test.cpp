// How far a batch of due advises grows on a Modbus Plus device: by the bytes of the item the batch reads.
#include <gtest/gtest.h>

#include "platform/com/oleauto.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_batch.h"

namespace qy::modbusplus {
namespace {

using modbus::UnitSpan;

TEST(ModbusPlusBatch, ASpanGrowsOnlyWhileItsReadFitsTheByteLimit) {
    struct Case {
        DWORD reference;
        UnitSpan span;
        UnitSpan member;
        DWORD limit;
        bool joins;
        UnitSpan after;
    };
    const Case cases[] = {
        // Holding registers 10-19 and 20-29: one read of 20 registers from 10.
        {4, {10, 20}, {20, 30}, 250, true, {10, 30}},
        {4, {20, 30}, {10, 20}, 250, true, {10, 30}},
        {3, {0, 100}, {120, 125}, 250, true, {0, 125}},
        {3, {0, 100}, {120, 126}, 250, false, {0, 100}},
        {4, {10, 20}, {20, 30}, 39, false, {10, 20}},
        // A member before the block whose end lies beyond it is judged by the whole new span, not its end.
        {4, {10, 20}, {5, 100}, 250, true, {5, 100}},
        {4, {100, 110}, {0, 120}, 200, false, {100, 110}},
        {4, {10, 20}, {12, 14}, 1, true, {10, 20}},  // inside: nothing more to read
        // Coils 13 and 20: one VT_UI1 read of 2 bytes from 8.
        {0, {13, 14}, {20, 21}, 250, true, {13, 21}},
        // Bits count from the multiple of 8 below the start, in whole bytes.
        {1, {13, 14}, {13, 2013}, 250, false, {13, 14}},  // 2,005 bits from 8: 251 bytes
        {1, {8, 9}, {8, 2008}, 250, true, {8, 2008}},
        {0, {16, 17}, {23, 24}, 1, true, {16, 24}},
        {0, {15, 16}, {23, 24}, 1, false, {15, 16}},      // from 8 to 24: 2 bytes
        {0, {0, 1}, {65535, 65536}, 250, false, {0, 1}},
    };
    for (const Case& c : cases) {
        UnitSpan span = c.span;
        EXPECT_EQ(WidenModbusPlusBatch(span, c.member, c.reference, c.limit), c.joins)
            << c.reference << ": [" << c.span.start << "," << c.span.end << ") + [" << c.member.start << ","
            << c.member.end << ") limit " << c.limit;
        EXPECT_EQ(span, c.after) << c.reference << ": [" << c.span.start << "," << c.span.end << ")";
    }
    const modbus::BatchItem coils = modbus::MakeBatchItem(0, {13, 21});
    EXPECT_EQ(coils.text, "0:8");
    EXPECT_EQ(coils.count, 2u);
    EXPECT_EQ(coils.vt, VT_UI1);
}

}  // namespace
}  // namespace qy::modbusplus
