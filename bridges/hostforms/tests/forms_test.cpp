// The host's memory forms as a host reads what the bridges write: sizes, offsets, the order of count and
// contents, refused resizes, and the conversion of OLE dates to host seconds.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bridges/hostforms/host_forms.h"
#include "platform/graphlonrt/graphlonrt_control.h"

namespace qy::bridges {
namespace {

// GoogleTest builds a fresh fixture object for each test, so a test starts with its own handle of
// zero bytes and sees nothing that another test wrote.
class FormsTest : public ::testing::Test {
protected:
    // The refusals are set through free functions, not through the fixture, so they are put back
    // here; one left armed could reach the next test's resizes.
    void TearDown() override {
        GnrtRefuseResizeAt(0);
        GnrtRefuseResizeOfSize(-1);
        GnrtDisposeHandle(handle_);
    }
    // Copies the bytes, so a snapshot taken before a write can still be compared after the
    // handle's block has changed. The length comes from the handle, not from the count inside it,
    // so surplus bytes show up.
    std::vector<std::uint8_t> Block() const {
        return std::vector<std::uint8_t>(*handle_, *handle_ + GnrtHandleSize(handle_));
    }
    GnHandle handle_ = AZNewHandle(0);
};

TEST_F(FormsTest, StringsAreCountedWithoutTerminator) {
    // The embedded zero needs the constructor with a length, since a plain literal would end at
    // "a". One handle serves the four cases, so it is also resized from an earlier text's size.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {{"empty", ""}, {"word", "abc"}, {"zero inside", std::string("a\0b", 3)}, {"long", std::string(300, 'x')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(CopyToHostString(c.text, handle_), 0);
        const auto block = Block();
        // "abc" must give exactly 3 + 4 = 7 bytes; a terminator would make it 8.
        ASSERT_EQ(block.size(), c.text.size() + 4);
        EXPECT_EQ(ReadInt32(block.data(), 0), static_cast<std::int32_t>(c.text.size()));
        EXPECT_EQ(std::string(block.begin() + 4, block.end()), c.text);
        EXPECT_EQ(ReadHostString(handle_), c.text);
    }
}

TEST_F(FormsTest, ArraysHoldTheirValuesUnalignedAfterTheCount) {
    const std::vector<double> doubles{1.5, -2.25};
    ASSERT_EQ(CopyToHostDoubles(doubles, handle_), 0);
    auto block = Block();
    // 4 + 2 * 8 = 20: no padding follows the count, so the doubles start at 4 and 12, and the
    // first is not 8-byte aligned.
    ASSERT_EQ(block.size(), 20u);
    EXPECT_EQ(ReadInt32(block.data(), 0), 2);
    EXPECT_EQ(ReadDouble(block.data(), 4), 1.5);
    EXPECT_EQ(ReadDouble(block.data(), 12), -2.25);

    const std::vector<std::int32_t> ints{7, -1, 0x01020304};
    ASSERT_EQ(CopyToHostInt32s(ints, handle_), 0);
    block = Block();
    // The handle shrinks from 20 to 4 + 3 * 4 = 16 bytes, with the third value at offset 12.
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(ReadInt32(block.data(), 0), 3);
    EXPECT_EQ(ReadInt32(block.data(), 12), 0x01020304);
    EXPECT_EQ(block[12], 0x04) << "little-endian";

    // An empty array is a count of zero in four bytes, not a handle of size zero.
    ASSERT_EQ(CopyToHostDoubles({}, handle_), 0);
    EXPECT_EQ(Block(), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(FormsTest, ARefusedResizeLeavesTheHandleAndAnswersTheBridgesCode) {
    ASSERT_EQ(CopyToHostString("kept", handle_), 0);
    const auto before = Block();
    // The lambdas below capture these vectors by reference, so they must outlive the table of
    // cases.
    const std::vector<double> two{1, 2};
    const std::vector<std::int32_t> one{1};
    const struct {
        const char* name;
        std::function<std::int32_t()> write;
        std::int32_t refused;
    } cases[] = {
        {"text", [&] { return CopyToHostString("longer text", handle_); }, 32800},
        {"doubles", [&] { return CopyToHostDoubles(two, handle_); }, 32835},
        {"int32s", [&] { return CopyToHostInt32s(one, handle_); }, 32835},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Armed again for each case. One int32 needs 4 + 4 = 8 bytes, just what "kept" already
        // takes, and the refusal is still expected: the host is asked even when the size stays the
        // same.
        GnrtRefuseResizeAt(1);
        EXPECT_EQ(c.write(), c.refused);
        EXPECT_EQ(Block(), before);
    }
}

TEST_F(FormsTest, TextTableCellsSitAtTheirOffsets) {
    // The size is 12 + rows * columns * 256, so 2 x 3 gives 12 + 1536 = 1548. A table without
    // cells keeps its 12-byte header, and the header keeps both dimensions as given.
    const struct {
        const char* name;
        std::int32_t rows, columns;
        std::int32_t size;
    } sizes[] = {{"2 x 3", 2, 3, 1548}, {"2 x 2", 2, 2, 1036}, {"no rows", 0, 5, 12}, {"no columns", 4, 0, 12}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.name);
        HostTextTableWriter table(handle_);
        ASSERT_TRUE(table.Open(c.rows, c.columns));
        const auto block = Block();
        ASSERT_EQ(static_cast<std::int32_t>(block.size()), c.size);
        EXPECT_EQ(ReadInt32(block.data(), 0), c.rows);
        EXPECT_EQ(ReadInt32(block.data(), 4), c.columns);
        EXPECT_EQ(ReadInt32(block.data(), 8), 256);
    }

    HostTextTableWriter table(handle_);
    ASSERT_TRUE(table.Open(2, 3));
    // Cells lie row by row: (1, 0) of three columns is cell 3, at 12 + 3 * 256 = 780.
    table.SetCell(1, 0, "row one", 255);
    table.SetCell(0, 2, std::string(300, 'w'), 255);
    // With a limit of 256 the text fills the cell and leaves no zero, so a reader has to stop at
    // the cell's end.
    table.SetCell(1, 2, std::string(300, 'g'), 256);
    const auto block = Block();
    EXPECT_EQ(std::string(block.begin() + 780, block.begin() + 788), std::string("row one\0", 8));
    EXPECT_EQ(TextTableCell(block.data(), 1, 0), "row one");
    EXPECT_EQ(TextTableCell(block.data(), 0, 2), std::string(255, 'w'));
    EXPECT_EQ(block[12 + 2 * 256 + 255], 0) << "255 bytes leave the cell's last byte zero";
    EXPECT_EQ(TextTableCell(block.data(), 1, 2), std::string(256, 'g'));
    // This cell was never set, so its emptiness comes from Open.
    EXPECT_EQ(TextTableCell(block.data(), 1, 1), "");
}

TEST_F(FormsTest, TextTablesBeyondA32BitSizeAreRefusedWithoutAskingTheHost) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // (2147483647 - 12) / 256 is 8388607 columns, or 2147483404 bytes; one more column makes the
    // cells alone 2^31 bytes. 65536 * 65536 is 2^32, which would wrap to 0 and pass for an empty
    // table.
    const struct {
        const char* name;
        std::int32_t rows, columns;
        bool fits;
    } cases[] = {
        {"largest that fits", 1, (kMax - 12) / 256, true},
        {"one column more", 1, (kMax - 12) / 256 + 1, false},
        {"product wraps 32 bits", 65536, 65536, false},
        {"negative rows", -1, 3, false},
        {"negative columns", 3, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextTableSize(c.rows, c.columns).has_value(), c.fits);
    }
    const std::int64_t calls = GnrtResizeCalls();
    HostTextTableWriter table(handle_);
    EXPECT_FALSE(table.Open(65536, 65536));
    EXPECT_EQ(GnrtResizeCalls(), calls);
    // The other way to fail: 1 x 1 needs just 268 bytes, but the host refuses the resize.
    GnrtRefuseResizeAt(1);
    EXPECT_FALSE(table.Open(1, 1));
}

TEST(CharTableTest, RowsKeepTheirBlanks) {
    std::vector<std::uint8_t> block(8 + 2 * 8);
    const std::int32_t header[] = {2, 8};
    std::memcpy(block.data(), header, sizeof header);
    // Copies 16 characters, leaving out the literal's terminator; the block ends with the second
    // row.
    std::memcpy(block.data() + 8, "ABCD    WXYZ1234", 16);
    EXPECT_EQ(CharTableRow(block.data(), 0), "ABCD    ");
    EXPECT_EQ(CharTableRow(block.data(), 1), "WXYZ1234");
    // Index 2 equals the row count and is already out of range; it gives an empty text, as a
    // negative index does.
    EXPECT_EQ(CharTableRow(block.data(), 2), "");
    EXPECT_EQ(CharTableRow(block.data(), -1), "");
}

// The result is (date - 1462) * 86400, as 1 January 1904 is OLE day 1462. Date 0.0 gives -1462 *
// 86400 = -126316800.
TEST(HostTimeTest, OleDatesBecomeSecondsSince1904) {
    const struct {
        double date;
        double seconds;
    } cases[] = {{1462.0, 0.0}, {0.0, -126316800.0}, {1462.5, 43200.0}, {1463.0, 86400.0}, {-1.0, -126403200.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(OleDateToHostSeconds(c.date), c.seconds) << c.date;
    }
}

}  // namespace
}  // namespace qy::bridges
