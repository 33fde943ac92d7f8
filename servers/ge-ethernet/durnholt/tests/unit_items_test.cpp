// Item strings, segment and data-kind tables, controller models, batch budgets and status codes as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_controller_model.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_item_address.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_segments.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_status.h"

namespace qy::ge {
namespace {

// The toolkit's byte length of a memory read, modelled from its reference arithmetic: the bit total of the
// elements rounded up to whole words (two bytes each) or bytes, or bits packed eight to a byte.
long ModelLength(const MemoryRead& read) {
    // The kind number gives the bits per element: 1 for kind 9, 16 for 2 and 5, 32 for 3, 6 and 7,
    // and 8 for the rest.
    const unsigned kind = read.kind;
    const long bits = static_cast<long>(read.count) *
                      (kind == 9 ? 1 : (kind == 2 || kind == 5) ? 16 : (kind == 3 || kind == 6 || kind == 7) ? 32 : 8);
    const unsigned s = read.selector;
    // Selectors 8, 10 and 12 answer in whole words, so even one 8-bit element costs (8 + 15) / 16
    // = 1 word, 2 bytes. Ten 16-bit elements give 160 bits, 10 words, 20 bytes.
    if (s == 8 || s == 10 || s == 12) return 2 * ((bits + 15) / 16);
    return (bits + 7) / 8;  // whole bytes, or bits eight to a byte
}

// One row for both PlanItem tables. The fields after the status have defaults, so a refused row
// can end at its status; the loops skip the plan checks for such rows.
struct PlanCase {
    const char* name;
    const char* item;
    VARTYPE type;
    DWORD count;
    DWORD status;
    // expected plan when status is 0
    int selector = 0;
    // Counted from 0 while item strings count from 1: "%R:100" plans offset 99.
    int offset = 0;
    DWORD bytes = 0;
    // The caller's elements, which differ from the units read when bits are packed 16 to an
    // element: 20 bits need 2 elements.
    DWORD elements = 0;
    bool batchable = false;
    // True when the read ends inside the last element: 20 bits fill 3 of the 4 bytes of two
    // elements, while 16 bits fill both bytes of one.
    bool partial = false;
};

TEST(GeItemPlan, SegmentForm) {
    // In "%R:1:2:3" the expected offset is 2, which is the last number less one, with the segment
    // still taken from the first part. The size limit shows in two rows: 1024 words are 2048 bytes
    // and pass, 1025 words are 2050 and are refused.
    const PlanCase cases[] = {
        {"register", "%R:100", VT_I2, 1, 0, 8, 99, 2, 1, true},
        {"lower case", "%r:100", VT_I2, 1, 0, 8, 99, 2, 1, true},
        {"ten words", "%R:1", VT_I2, 10, 0, 8, 0, 20, 10, true},
        {"floats read as words", "%R:1", VT_R4, 2, 0, 8, 0, 8, 2, true},
        {"analog input", "%AI:3", VT_UI2, 1, 0, 10, 2, 2, 1, true},
        {"bytes of discrete inputs", "%I:17", VT_I1, 1, 0, 16, 16, 1, 1, true},
        {"%S is not %SC", "%S:1", VT_UI1, 1, 0, 30, 0, 1, 1, true},
        {"%SC", "%SC:1", VT_UI1, 1, 0, 28, 0, 1, 1, true},
        {"%S bits", "%S:BIT:1", VT_BOOL, 16, 0, 84, 0, 2, 1, false, false},
        {"bits as one word", "%I:BIT:1", VT_I2, 1, 0, 70, 0, 2, 1, false},
        {"20 bits packed in 2 elements", "%I:BIT:17", VT_BOOL, 20, 0, 70, 16, 3, 2, false, true},
        {"32 bits fill 2 elements", "%Q:BIT:1", VT_BOOL, 32, 0, 72, 0, 4, 2, false, false},
        {"leading blanks", "%R: 5", VT_I2, 1, 0, 8, 4, 2, 1, true},
        {"digits up to a letter", "%R:5abc", VT_I2, 1, 0, 8, 4, 2, 1, true},
        {"three colons keep the first part", "%R:1:2:3", VT_I2, 1, 0, 8, 2, 2, 1, true},
        {"last register", "%R:32768", VT_I2, 1, 0, 8, 32767, 2, 1, true},
        {"offset 0", "%R:0", VT_I2, 1, status::kOffsetOutOfRange},
        {"offset 32769", "%R:32769", VT_I2, 1, status::kOffsetOutOfRange},
        {"no offset", "%R:", VT_I2, 1, status::kOffsetOutOfRange},
        {"offset past every number", "%R:99999999999999999999999", VT_I2, 1, status::kOffsetOutOfRange},
        {"negative offset", "%R:-4", VT_I2, 1, status::kOffsetOutOfRange},
        // Only the start offset is checked: a read that runs past unit 32768 goes to the controller.
        {"count runs past unit 32768", "%R:32768", VT_I2, 2, 0, 8, 32767, 4, 2, true},
        {"a long word at the last register", "%R:32768", VT_I4, 1, 0, 8, 32767, 4, 1, true},
        {"bits run past unit 32768", "%I:BIT:32760", VT_BOOL, 16, 0, 70, 32759, 2, 1, false, false},
        {"VT_R8 has no data kind", "%R:1", VT_R8, 1, 32819},
        {"VT_BOOL on words", "%R:1", VT_BOOL, 2, status::kTypeNotForAccess},
        {"VT_BOOL on bytes", "%I:1", VT_BOOL, 8, status::kTypeNotForAccess},
        {"more than one request reads", "%R:1", VT_I2, 1025, 32819},
        {"largest read", "%R:1", VT_I2, 1024, 0, 8, 0, 2048, 1024, true},
        {"unknown segment", "%X:1", VT_I2, 1, 32819},
        {"middle part must say BIT", "%I:XYZ:5", VT_BOOL, 1, 32819},
        {"VT_EMPTY", "%R:1", VT_EMPTY, 1, 32819},
        {"VT_ERROR", "%R:1", VT_ERROR, 1, 32819},
        {"no elements", "%R:1", VT_I2, 0, 32819},
        {"count beyond 16 bits", "%M:1", VT_I1, 65536, 32819},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh plan for each row, so that nothing set by an earlier item can satisfy the checks
        // below.
        ItemPlan plan;
        // ASSERT leaves the test at the first wrong status, because the plan's fields mean nothing
        // once the outcome differs; the rows after it then do not run.
        ASSERT_EQ(PlanItem(c.item, c.count, c.type, ModelLength, plan), c.status);
        if (c.status != 0) continue;
        EXPECT_EQ(plan.type, RequestType::Memory);
        EXPECT_EQ(plan.read.selector, c.selector);
        // The data kind is dereferenced unchecked, so a row whose type has no kind, such as VT_R8,
        // must expect a status other than 0.
        EXPECT_EQ(plan.read.kind, DataKindOf(c.type)->kind);
        EXPECT_EQ(plan.read.offset, c.offset);
        EXPECT_EQ(plan.read.count, c.count);
        EXPECT_EQ(plan.byteLength, c.bytes);
        EXPECT_EQ(plan.elementCount, c.elements);
        EXPECT_EQ(plan.batchable, c.batchable);
        EXPECT_EQ(plan.partialElement, c.partial);
        EXPECT_FALSE(plan.readOnly);
    }
}

// Names without a segment take another path in PlanItem, with a status of their own for a wrong
// type and for a wrong count. DATE gives the same status for VT_R8 and VT_UI2, so its refusal does
// not depend on the type.
TEST(GeItemPlan, SpecialNames) {
    const PlanCase cases[] = {
        {"cpu type", "CPU TYPE", VT_UI2, 1, 0},
        {"state in lower case", "state", VT_UI2, 1, 0},
        {"cpu type as VT_I2", "CPU TYPE", VT_I2, 1, status::kCpuTypeNeedsUi2},
        {"cpu type twice", "CPU TYPE", VT_UI2, 2, status::kCpuTypeCountNotOne},
        {"state as VT_I4", "STATE", VT_I4, 1, status::kStateNeedsUi2},
        {"state twice", "STATE", VT_UI2, 2, status::kStateCountNotOne},
        {"date", "DATE", VT_R8, 1, status::kDateNotSupported},
        {"date of any type", "DATE", VT_UI2, 1, status::kDateNotSupported},
        {"no such name", "TEMPERATURE", VT_UI2, 1, 32819},
        {"empty", "", VT_UI2, 1, 32819},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        ItemPlan plan;
        ASSERT_EQ(PlanItem(c.item, c.count, c.type, ModelLength, plan), c.status);
        if (c.status != 0) continue;
        // The item is upper-cased before comparing because the names match in either case, as the
        // "state" row shows.
        EXPECT_EQ(plan.type, UpperCase(c.item) == "CPU TYPE" ? RequestType::CpuType : RequestType::State);
        // Both values are a single VT_UI2, hence two bytes, and unlike the segment items they are
        // read-only and stay out of batches.
        EXPECT_EQ(plan.byteLength, 2u);
        EXPECT_TRUE(plan.readOnly);
        EXPECT_FALSE(plan.batchable);
    }
}

// The lambdas stand in for the toolkit's length call, whose negative results are errors. Only some
// keep the status MapToolkitResult gives them: -13 and -10 come through as 32917 and 32914, while
// -15 and -12 become the general item refusal 32819.
TEST(GeItemPlan, ToolkitRefusalOfTheLengthRefusesTheItem) {
    ItemPlan plan;
    EXPECT_EQ(PlanItem("%R:1", 1, VT_I2, [](const MemoryRead&) { return -15L; }, plan), 32819u);
    // One byte more than the 2048 that the "largest read" row accepts.
    EXPECT_EQ(PlanItem("%R:1", 1, VT_I2, [](const MemoryRead&) { return 2049L; }, plan), 32819u);
    // A session that lost its controller: the connection's status, not a fault of the string.
    EXPECT_EQ(PlanItem("%R:1", 1, VT_I2, [](const MemoryRead&) { return -13L; }, plan), 32917u);
    EXPECT_EQ(PlanItem("%R:1", 1, VT_I2, [](const MemoryRead&) { return -10L; }, plan), 32914u);
    // CheckItem has to sort the same results the same way, or an item could pass validation under
    // one status and fail planning under another.
    EXPECT_EQ(CheckItem("%R:1", 1, [](const MemoryRead&) { return -13L; }).status, 32917u);
    EXPECT_EQ(CheckItem("%R:1", 1, [](const MemoryRead&) { return -10L; }).status, 32914u);
    EXPECT_EQ(CheckItem("%R:1", 1, [](const MemoryRead&) { return -12L; }).status, 32819u);
    // An answer that differs from the element size times the count is no read of this type.
    EXPECT_EQ(PlanItem("%R:1", 2, VT_I2, [](const MemoryRead&) { return 2L; }, plan), status::kTypeNotForAccess);
}

// CheckItem gets no requested type. It reports the type that suits the item instead: VT_I2 for
// words, VT_I1 for bytes, VT_BOOL for bits and VT_UI2 for the two special names.
TEST(GeItemCheck, Validation) {
    struct Case {
        const char* name;
        const char* item;
        DWORD count;
        DWORD status;
        // Expected to be 0 when the item is refused.
        VARTYPE type;
        // 2 for segment items and 0 for CPU TYPE and STATE. Refused items also report 2, so this
        // value alone does not tell that an item is valid.
        WORD access;
    };
    // Validation is looser than planning in one place: "%I:XYZ:5" passes here, while PlanItem
    // refuses the same string in the SegmentForm table.
    const Case cases[] = {
        {"register", "%R:100", 1, 0, VT_I2, 2},
        {"byte segment", "%q:3", 4, 0, VT_I1, 2},
        {"any middle part is the bit form", "%I:XYZ:5", 1, 0, VT_BOOL, 2},
        {"cpu type", "cpu type", 1, 0, VT_UI2, 0},
        {"state", "STATE", 1, 0, VT_UI2, 0},
        {"cpu type twice", "CPU TYPE", 2, status::kCpuTypeCountNotOne, 0, 2},
        {"state twice", "STATE", 2, status::kStateCountNotOne, 0, 2},
        {"date", "DATE", 1, status::kDateNotSupported, 0, 2},
        {"no such name", "XYZ", 1, 32819, 0, 2},
        {"no elements", "%R:1", 0, 32819, 0, 2},
        {"offset 0", "%R:0", 1, status::kOffsetOutOfRange, 0, 2},
        {"too long a read", "%R:1", 1025, 32819, 0, 2},
        {"runs past unit 32768", "%R:32768", 2, 0, VT_I2, 2},
        {"start past unit 32768", "%R:32769", 1, status::kOffsetOutOfRange, 0, 2},
        {"unknown segment", "%Z:1", 1, 32819, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemCheck check = CheckItem(c.item, c.count, ModelLength);
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.type, c.type);
        EXPECT_EQ(check.access, c.access);
    }
    // A length of 0 is refused like an error, although it is not negative.
    EXPECT_EQ(CheckItem("%R:1", 1, [](const MemoryRead&) { return 0L; }).status, 32819u);
}

TEST(GeItemPlan, PartialElementClearsOnlyBytesTheReadDidNotFill) {
    struct Case {
        DWORD bits;
        // The range runs from this byte up to, but not including, the next field. Equal values
        // mean nothing is cleared: 12 bits take (12 + 7) / 8 = 2 bytes, the whole of one element.
        DWORD from;
        DWORD to;
    };
    // Bits packed 16 to an element: the read fills (bits + 7) / 8 bytes of the elements' 2 bytes each.
    const Case cases[] = {{20, 3, 4}, {4, 1, 2}, {12, 2, 2}, {9, 2, 2}, {8, 1, 2}, {1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ItemPlan plan;
        ASSERT_EQ(PlanItem("%M:BIT:1", c.bits, VT_BOOL, ModelLength, plan), 0u);
        // The tail follows from the plan alone. For 20 bits the plan has 3 bytes and 2 elements of
        // 2 bytes, so the range is 3 to 4.
        const ClearedTail tail = PartialElementTail(plan.byteLength, plan.elementCount);
        EXPECT_EQ(tail.from, c.from);
        EXPECT_EQ(tail.to, c.to);
    }
}

// A read delivers whole bytes, so the last one can carry bits beyond the count, and PresentBits
// clears them: 20 bits keep only the low 4 of the third byte, 0xFF becoming 0x0F. A count of one
// is special, since the element then becomes a full VARIANT_BOOL, 0x0000 or 0xFFFF.
TEST(GeItemPlan, BitsPastTheCountAreNotTheItems) {
    struct Case {
        DWORD bits;
        std::vector<BYTE> raw;  // the caller's elements as the read left them
        std::vector<BYTE> presented;
    };
    const Case cases[] = {
        {1, {0xFE, 0x00}, {0x00, 0x00}},
        {1, {0xBF, 0x00}, {0xFF, 0xFF}},  // 191 is no VT_BOOL: one bit set reads as VARIANT_TRUE
        {3, {0xFF, 0x00}, {0x07, 0x00}},
        {8, {0xFF, 0x00}, {0xFF, 0x00}},
        {12, {0xFF, 0xFF}, {0xFF, 0x0F}},
        {20, {0xFF, 0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0x0F, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // PresentBits works in place, so it gets a copy and the row stays as written.
        std::vector<BYTE> out = c.raw;
        PresentBits(out.data(), static_cast<DWORD>(out.size()), c.bits);
        EXPECT_EQ(out, c.presented);
    }
}

TEST(GeSegments, UnitsAndLeadingNumbers) {
    EXPECT_EQ(UnitsOf(SegmentUnit::Bit, 1, 20), 20);
    EXPECT_EQ(UnitsOf(SegmentUnit::Word, 32, 2), 4);
    EXPECT_EQ(UnitsOf(SegmentUnit::Byte, 16, 3), 6);
    // Three 8-bit elements are 24 bits, which round up to 2 words.
    EXPECT_EQ(UnitsOf(SegmentUnit::Word, 8, 3), 2);
    EXPECT_EQ(LeadingNumber("  42x"), 42);
    EXPECT_EQ(LeadingNumber(""), 0);
    EXPECT_EQ(LeadingNumber("x42"), 0);
    // A number too long for an integer must still compare as greater than the segment, so that the
    // offset check refuses it and it cannot wrap to a valid offset.
    EXPECT_GT(LeadingNumber(std::string(400, '9')), kSegmentUnits);
    EXPECT_FALSE(FindSegment("%R:BIT"));
    EXPECT_FALSE(DataKindOf(VT_R8));
}

TEST(GeControllerModel, NamesAndLimits) {
    EXPECT_EQ(ModelOf("Series 90-70"), ControllerModel::Series9070);
    EXPECT_EQ(ModelOf("Series 90-30"), ControllerModel::Series9030);
    EXPECT_EQ(ModelOf("Series 90-20"), ControllerModel::Series9020);
    EXPECT_FALSE(ModelOf("Series 90-40"));
    // Model names must match exactly, case included, unlike the item names.
    EXPECT_FALSE(ModelOf("series 90-70"));
}

TEST(GeBatchBudget, MembersJoinWithinEveryLimit) {
    // How many members of bytes (units) one batch takes.
    const auto fill = [](ControllerModel model, bool shortLists, DWORD bytes, std::int64_t units) {
        BatchBudget budget(LimitsOf(model), shortLists);
        // Admits judges one entry by itself, Fits the room left in the batch. An entry that is not
        // admitted gives 0 members without entering the loop.
        if (!budget.Admits(bytes, units)) return DWORD{0};
        while (budget.Fits(bytes)) budget.Add(bytes);
        return budget.Members();
    };
    struct Case {
        const char* name;
        ControllerModel model;
        bool shortLists;
        DWORD bytes;
        std::int64_t units;
        DWORD members;
    };
    // The short-list rows charge 12 bytes once and 4 per member besides its data. For 2-byte
    // members 39 make 12 + 39 * 6 = 246, and one more would make 252, over 250. A 240-byte member
    // needs 12 + 244 = 256 by itself, so none fits.
    const Case cases[] = {
        {"90-70 member limit", ControllerModel::Series9070, false, 2, 1, 256},
        {"90-70 byte limit", ControllerModel::Series9070, false, 200, 100, 10},
        {"90-30 member limit", ControllerModel::Series9030, false, 2, 1, 59},
        {"90-30 byte limit", ControllerModel::Series9030, false, 64, 32, 4},
        // 12 + 6 per member of 2 bytes within 250
        {"90-30 short lists", ControllerModel::Series9030, true, 2, 1, 39},
        // 12 + 104 per member of 100 bytes: 2 members
        {"short lists of large members", ControllerModel::Series9030, true, 100, 50, 2},
        {"90-20 never batches", ControllerModel::Series9020, false, 2, 1, 0},
        {"an entry of 256 units", ControllerModel::Series9070, false, 512, 256, 0},
        {"a member larger than the list", ControllerModel::Series9030, true, 240, 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill(c.model, c.shortLists, c.bytes, c.units), c.members);
    }
}

TEST(GeStatus, ToolkitResults) {
    // Only 3 means success. From 0 to -8 the status is 32905 minus the result; -9 breaks the run
    // with 32828, so from -10 to -15 it is 32904 minus the result. Results without an entry, such
    // as 5, -16 and 43, fall back to 32800.
    const std::pair<long, DWORD> cases[] = {
        {3, 0},         {4, 32800},     {0, 32905},     {-1, 32906},    {-2, 32907},    {-5, 32910},
        {-7, 32912},    {-8, 32913},    {-9, 32828},    {-10, 32914},   {-11, 32915},   {-12, 32916},
        {-13, 32917},   {-14, 32918},   {-15, 32919},   {1, 32920},     {2, 32921},     {5, 32800},
        {-16, 32800},   {43, 32800},
    };
    for (const auto& [result, expected] : cases) {
        EXPECT_EQ(MapToolkitResult(result), expected) << result;
    }
    EXPECT_EQ(StatusText(32896), "The item data type must be VT_UI2 for CPU TYPE reads.");
    EXPECT_EQ(StatusText(32904), "The data type specifed is not supported for the select access data type.");
    EXPECT_EQ(StatusText(32900), "The item data type must be VT_R8 for CPU TYPE reads.");
    EXPECT_EQ(StatusText(32921), "Connection failed.");
    // 32922 and 32895 lie just outside the codes checked above, and a code without a text gives an
    // empty string.
    EXPECT_TRUE(StatusText(32922).empty());
    EXPECT_TRUE(StatusText(32895).empty());
}

}  // namespace
}  // namespace qy::ge
