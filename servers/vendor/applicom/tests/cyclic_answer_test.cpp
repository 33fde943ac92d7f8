// A transcyc answer read into a point's data: each cell cut to its element's width, taken only when the
// returned count is the point's and the returned kind goes with the point's VARTYPE.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/oleauto.h"
#include "servers/vendor/applicom/protocol/applicom_cyclic.h"

namespace qy::applicom {
namespace {

// The output starts empty, so the reader also has to size it: three cells give 3 bytes for kind 2,
// 6 for kinds 1 and 3, and 12 for kinds 4 and 5.
TEST(CyclicAnswer, CellsBecomeElementsOfTheKindsWidth) {
    const std::vector<LONG> cells = {0x12345678, -2, 0x00010001};
    struct Case {
        const char* name;
        short kind;
        VARTYPE type;
        std::vector<BYTE> data;
    };
    // Cells are cut to their low bytes, lowest first: 0x12345678 becomes 78 56 as a word, and -2
    // becomes FE as a byte. Bits keep the low 16 bits as they came and are not normalised to 0 or
    // -1. A float cell is copied as a bit pattern, not converted from an integer.
    const Case cases[] = {
        {"bit", 1, VT_BOOL, {0x78, 0x56, 0xFE, 0xFF, 0x01, 0x00}},
        {"byte", 2, VT_I1, {0x78, 0xFE, 0x01}},
        {"word", 3, VT_I2, {0x78, 0x56, 0xFE, 0xFF, 0x01, 0x00}},
        {"double word", 4, VT_I4, {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00}},
        {"float", 5, VT_R4, {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> out;
        EXPECT_EQ(ReadCyclicAnswer(3, c.kind, cells, 3, c.type, out), 0u);
        EXPECT_EQ(out, c.data);
    }
}

TEST(CyclicAnswer, AnAnswerThatDoesNotFitThePointIsRefused) {
    const std::vector<LONG> cells = {1, 2, 3};
    struct Case {
        const char* name;
        short count;
        short kind;
        WORD pointCount;
        VARTYPE type;
        DWORD status;
    };
    // Count faults give 32800 and kind faults 32825. In the third row answer and point agree on 4,
    // so only the comparison with the three cells can refuse it.
    const Case cases[] = {
        {"a count other than the point's", 2, 3, 3, VT_I2, 32800},
        {"a negative count", -1, 3, 3, VT_I2, 32800},
        {"more than the cells hold", 4, 3, 4, VT_I2, 32800},
        {"a word kind on a VT_I4 point", 3, 3, 3, VT_I4, 32825},
        {"kind 0", 3, 0, 3, VT_I2, 32825},
        {"kind 6", 3, 6, 3, VT_I2, 32825},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-byte marker shows that a refusal neither clears, resizes nor overwrites the
        // caller's data.
        std::vector<BYTE> out = {9};
        EXPECT_EQ(ReadCyclicAnswer(c.count, c.kind, cells, c.pointCount, c.type, out), c.status);
        EXPECT_EQ(out, std::vector<BYTE>{9}) << "nothing written";
    }
}

}  // namespace
}  // namespace qy::applicom
