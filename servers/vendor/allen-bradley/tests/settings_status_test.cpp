// The device settings and item option as stored, the library statuses as codes, and the library's outputs
// (texts, driver table) read bounded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "servers/vendor/allen-bradley/protocol/ab_settings.h"
#include "servers/vendor/allen-bradley/protocol/ab_status.h"

namespace qy::ab {
namespace {

// The presence of a text switches grouping on, not the keys in it: "grouping" has no key and still
// gives true, with both limits 0. An absent or empty text gives false.
TEST(ABSettingsText, GroupingAndLimits) {
    struct Case {
        const char* name;
        std::optional<std::string_view> text;
        ABSettings expected;
    };
    // Each key is looked for anywhere in the text and its number read on its own, so order and
    // separators do not matter. Blanks and a plus sign may come before the digits, a negative
    // number gives 0, and a number too large for 32 bits stays at 4294967295 instead of wrapping.
    const Case cases[] = {
        {"VT_EMPTY or VT_NULL", std::nullopt, {false, 0, 0}},
        {"an empty text (a device saved without settings)", "", {false, 0, 0}},
        {"as written", "/MaxBlockSize=64;/MaxGapSize=8", {true, 64, 8}},
        {"gap key only", "/MaxGapSize=4", {true, 0, 4}},
        {"keys in another order and place", "x;/MaxGapSize=2 /MaxBlockSize=230", {true, 230, 2}},
        {"no key", "grouping", {true, 0, 0}},
        {"key without a number", "/MaxBlockSize=;/MaxGapSize=x", {true, 0, 0}},
        {"blanks and a sign before the digits", "/MaxBlockSize= +12;/MaxGapSize=\t3", {true, 12, 3}},
        {"negative", "/MaxBlockSize=-64;/MaxGapSize=-1", {true, 0, 0}},
        {"beyond 32 bits", "/MaxBlockSize=99999999999999999999999", {true, 4294967295u, 0}},
        {"the largest 32-bit value", "/MaxGapSize=4294967295", {true, 0, 4294967295u}},
        {"case counts in a key", "/maxblocksize=64", {true, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseABSettings(c.text), c.expected);
    }
    EXPECT_EQ(FormatABSettings(64, 8), "/MaxBlockSize=64;/MaxGapSize=8");
    // Writing and reading back has to give the same limits, a gap of 0 included.
    EXPECT_EQ(ParseABSettings(FormatABSettings(230, 0)), (ABSettings{true, 230, 0}));
}

// The bytes are 16-bit units with the low byte first, and each unit becomes one character.
TEST(ABSettingsText, AnOlderRowsByteArray) {
    const auto bytes = [](std::string_view s) { return std::vector<BYTE>(s.begin(), s.end()); };
    // The length is given explicitly because the text contains zero bytes, at the first of which a
    // plain literal would end.
    EXPECT_EQ(SettingsTextFromBytes(bytes(std::string_view("/\0M\0a\0x\0", 8))), "/Max");
    // The literal is written in pieces because \0 followed directly by the digit 2 would be read
    // as one octal escape.
    EXPECT_EQ(SettingsTextFromBytes(bytes(std::string_view("4\0" "2\0" "\0\0" "9\0", 8))), "42") << "ends at a zero unit";
    EXPECT_EQ(SettingsTextFromBytes(bytes(std::string_view("7\0" "8", 3))), "7") << "an odd byte is no unit";
    // The bytes 0x31 and 0x01 form the unit 0x0131, which does not fit one character and becomes a
    // question mark; the text then goes on with the next unit.
    EXPECT_EQ(SettingsTextFromBytes(bytes(std::string_view("1\x01" "2\0", 4))), "?2");
    const std::string stored = "/MaxBlockSize=32;/MaxGapSize=6";
    std::vector<BYTE> wide;
    for (char c : stored) wide.insert(wide.end(), {static_cast<BYTE>(c), 0});
    EXPECT_EQ(ParseABSettings(SettingsTextFromBytes(wide)), (ABSettings{true, 32, 6}));
}

// There is no trimming and no folding of case, so one trailing blank is enough to leave the option
// off, as is having no option at all.
TEST(ABSettingsText, ItemOptionIsComparedWhole) {
    EXPECT_TRUE(BigEndianOption("/ByteOrder=BigEndian"));
    for (auto option : {std::optional<std::string_view>{}, std::optional<std::string_view>{"/ByteOrder=LittleEndian"},
                        std::optional<std::string_view>{"/ByteOrder=BigEndian "},
                        std::optional<std::string_view>{"/byteorder=bigendian"}, std::optional<std::string_view>{""}})
        EXPECT_FALSE(BigEndianOption(option)) << option.value_or("(none)");
}

TEST(DtlStatus, LibraryStatusesAsCodes) {
    // Some statuses have a code of their own, such as 18 with 32828; the others become 32896 plus
    // the status, as 150 gives 33046. The last pairs test the limit: 0xFFFFFFFF - 32896 still fits
    // exactly, but one more would wrap to 0 and read as success, so it gives 32800.
    const std::pair<DWORD, DWORD> cases[] = {
        {0, 0},         {1, 32769},     {11, 32835},    {15, 32820},   {16, 32822},   {17, 32835},
        {18, 32828},    {24, 32823},    {31, 32824},    {39, 32809},   {41, 32825},   {59, 32825},
        {60, 32825},    {150, 33046},   {158, 33054},   {261, 33157},  {535, 33431},  {2, 32898},
        {896, 33792},   {0xFFFFFFFFu - 32896, 0xFFFFFFFFu}, {0xFFFFFFFFu - 32895, 32800}, {0xFFFFFFFFu, 32800},
    };
    for (const auto& [status, code] : cases) EXPECT_EQ(DtlStatusToError(status), code) << status;
    // These are the codes of statuses 18, 261 and 535.
    for (DWORD code : {32828u, 33157u, 33431u}) EXPECT_TRUE(IsTimeoutCode(code)) << code;
    // Status 18 has its own code, so the plain sum 32896 + 18 is not a timeout.
    for (DWORD code : {0u, 32823u, 32896u + 18u, 33046u}) EXPECT_FALSE(IsTimeoutCode(code)) << code;
}

// The description follows the first comma, less the blanks or tabs in front of it, and later
// commas belong to it. Without a comma the whole text is used. The zero byte counts before the
// comma does: a buffer that starts with one gives an empty text.
TEST(DtlStatus, DescriptionOfALibraryText) {
    struct Case {
        std::string buffer;  // exactly the bytes the library left
        const char* description;
    };
    const Case cases[] = {
        {std::string("DTL_E_NOSTATION, The station is not known.\0", 44), "The station is not known."},
        {std::string("NAME,   several blanks\0", 24), "several blanks"},
        {std::string("NAME,\tA tab\0", 12), "A tab"},
        {std::string("NO COMMA\0", 9), "NO COMMA"},
        {std::string("A, b, c\0", 8), "b, c"},
        {std::string("NAME,\0", 6), ""},
        {std::string("\0, after the end\0", 17), ""},
        {std::string("UNTERMINATED, the buffer ends here"), "the buffer ends here"},
    };
    for (const Case& c : cases) {
        // A copy of just its bytes on the heap, so that a read past them is caught.
        std::vector<char> exact(c.buffer.begin(), c.buffer.end());
        EXPECT_EQ(StatusDescription(exact.data(), exact.size()), c.description) << c.buffer;
    }
    // A null buffer gives an empty text even though the length says 10.
    EXPECT_EQ(StatusDescription(nullptr, 10), "");
}

// An entry is 64 bytes with the name from byte 28, which leaves at most 64 - 28 = 36 bytes for it.
TEST(DtlStatus, DriverTableReadBounded) {
    std::vector<BYTE> table(16 * 64, 0);
    const auto name = [&table](std::size_t entry, std::string_view text) {
        std::memcpy(table.data() + entry * 64 + 28, text.data(), text.size());
    };
    for (std::size_t i = 0; i < 16; ++i) name(i, "AB_ETH-" + std::to_string(i));
    name(3, std::string(36, 'L'));  // unterminated within its entry
    struct Case {
        const char* name;
        std::size_t tableBytes;
        DWORD reported;
        std::size_t names;
    };
    // The number of names is the smallest of the reported count, 16, and the whole entries
    // present: 5 * 64 + 63 bytes hold five entries, and the incomplete sixth is left out.
    const Case cases[] = {
        {"two", 16 * 64, 2, 2},
        {"sixteen", 16 * 64, 16, 16},
        {"a count above sixteen", 16 * 64, 40, 16},
        {"the largest count", 16 * 64, 0xFFFFFFFFu, 16},
        {"a table shorter than the count", 5 * 64 + 63, 16, 5},
        {"none", 16 * 64, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy has exactly the stated size, so a read beyond it leaves the allocation instead
        // of landing in the rest of the table.
        std::vector<BYTE> exact(table.begin(), table.begin() + c.tableBytes);
        const std::vector<std::string> names = ReadDriverTable(exact.data(), exact.size(), c.reported);
        ASSERT_EQ(names.size(), c.names);
        // Rows with fewer names have no entry 3 to look at, so the index is guarded.
        if (c.names > 3) {
            EXPECT_EQ(names[3], std::string(36, 'L'));
        }
        if (c.names > 1) {
            EXPECT_EQ(names[1], "AB_ETH-1");
        }
    }
    const std::vector<std::string> names = ReadDriverTable(table.data(), table.size(), 16);
    // The result is the zero-based position in the table, with -1 for no match.
    EXPECT_EQ(FindDriver(names, "AB_ETH-2"), 2);
    EXPECT_EQ(FindDriver(names, "ab_eth-2"), -1) << "case counts";
    // The start of a name is not a match.
    EXPECT_EQ(FindDriver(names, "AB_ETH"), -1);
    EXPECT_TRUE(ReadDriverTable(nullptr, 1024, 4).empty());
}

}  // namespace
}  // namespace qy::ab
