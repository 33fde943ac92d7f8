// The Host Link vocabulary and frames as tables: areas and their headers, item addresses and the item check,
// device settings, the FCS against the protocol's own example, the layouts of multi-frame replies and writes,
// and the force frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/baskel/protocol/hostlink_device_settings.h"
#include "servers/serial/baskel/protocol/hostlink_frames.h"
#include "servers/serial/baskel/protocol/hostlink_item.h"
#include "servers/serial/baskel/protocol/hostlink_status.h"

namespace qy::hostlink {
namespace {

// An empty string in a row means the area has no such command: DM and TC take no force frame, and
// PV can be forced by KS but has no FK mask. The set and mask headers are padded to six
// characters, since word digits follow them directly.
TEST(HostLinkAreas, PrefixesAndHeaders) {
    struct Row {
        const char* prefix;
        const char* read;
        const char* write;
        const char* set;
        const char* mask;
    };
    const Row rows[] = {{"IR", "RR", "WR", "KSCIO ", "FKCIO "}, {"DM", "RD", "WD", "", ""},
                        {"HR", "RH", "WH", "KSHR  ", "FKHR  "}, {"AR", "RJ", "WJ", "KSAR  ", "FKAR  "},
                        {"LR", "RL", "WL", "KSLR  ", "FKLR  "}, {"TC", "RG", "WG", "", ""},
                        {"PV", "RC", "WC", "KSPV  ", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix);
        const auto area = FindArea(row.prefix);
        ASSERT_TRUE(area);
        EXPECT_EQ(InfoOf(*area).readHeader, row.read);
        EXPECT_EQ(InfoOf(*area).writeHeader, row.write);
        EXPECT_EQ(InfoOf(*area).setHeader, row.set);
        EXPECT_EQ(InfoOf(*area).maskHeader, row.mask);
    }
    EXPECT_FALSE(FindArea("SR"));
    EXPECT_FALSE(FindArea("FM"));
    // The lookup is case-sensitive; SplitItemAddress is what raises "dm" to "DM" before an area is
    // looked up.
    EXPECT_FALSE(FindArea("dm"));
}

TEST(HostLinkItems, SplitAndKinds) {
    const ItemFields dm = SplitItemAddress("dm:100");
    EXPECT_EQ(dm.area, "DM");
    EXPECT_EQ(dm.word, 100);
    // An address without a force field gets mode 1, the single-bit KS/KR frames; the 0 in
    // "HR:5:3:0" below selects the FK mask frame instead.
    EXPECT_EQ(dm.forceMode, 1);
    EXPECT_EQ(SplitItemAddress("DM").word, 0);
    const ItemFields hr = SplitItemAddress("HR:5:3:0");
    EXPECT_EQ(hr.bit, 3);
    EXPECT_EQ(hr.forceMode, 0);
    EXPECT_EQ(SplitItemAddress("IR:1:2:3:4").forceMode, 3);  // a fourth colon stays in the last field

    EXPECT_EQ(KindOf(Area::DM, VT_UI2), ItemKind::Word);
    EXPECT_EQ(KindOf(Area::HR, VT_BOOL), ItemKind::Bit);
    EXPECT_EQ(KindOf(Area::TC, VT_BOOL), ItemKind::Flag);
    // TC is served as one flag per element, so a word type on it has no kind, and the optional
    // comes back empty rather than with a default.
    EXPECT_FALSE(KindOf(Area::TC, VT_UI2));
    EXPECT_FALSE(KindOf(Area::DM, VT_R4));
}

// Each row breaks at most one rule, so its code names that rule: 1 word, 2 bit, 3 area, 4 type, 5
// count, 0 accepted. Word 9999 with 9999 elements passes because the two limits are tested
// separately, and bit 3 beside VT_UI2 does no harm to a word item.
TEST(HostLinkItems, CheckTable) {
    struct Row {
        long word, bit;
        const char* area;
        const char* type;
        long count;
        WORD expected;
    };
    const Row rows[] = {
        {100, 0, "DM", "VT_UI2", 1, 0},       {5, 3, "IR", "VT_BOOL", 1, 0},
        {5, 0, "TC", "VT_BOOL", 1, 0},        {5, 0, "TC Area", "VT_BOOL", 1, 0},
        {10, 16, "IR", "VT_BOOL", 1, 2},      {5, 0, "TC", "VT_UI2", 1, 4},
        {236, 0, "SR", "VT_UI2", 1, 3},       {0, 0, "FM", "VT_UI2", 1, 3},
        {32768, 0, "DM", "VT_UI2", 1, 1},     {-1, 0, "DM", "VT_UI2", 1, 1},
        {5, 0, "DM", "VT_R4", 1, 4},          {5, 0, "DM", "VT_UI2", 0, 5},
        // Four digits are all the commands carry: a word or a count above 9999 has no operand.
        {10000, 0, "DM", "VT_UI2", 1, 1},     {9999, 0, "DM", "VT_UI2", 9999, 0},
        {0, 0, "DM", "VT_UI2", 10000, 5},     {100, 3, "DM", "VT_UI2", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.area) + ":" + std::to_string(row.word) + " " + row.type);
        EXPECT_EQ(CheckOmronItemSettings(row.word, row.bit, row.area, row.type, row.count, 1000), row.expected);
    }
}

TEST(HostLinkDeviceSettings, ParseCheckAndBytes) {
    EXPECT_EQ(ParseOmronDeviceSettings("Max Transfer=25"), 25);
    EXPECT_EQ(ParseOmronDeviceSettings("MaxTransfer=50"), 50);
    EXPECT_FALSE(ParseOmronDeviceSettings("Max Transfer: 50"));
    EXPECT_EQ(ParseOmronDeviceSettings(FormatOmronDeviceSettings(77)), 77);
    // A binary value is a little-endian 32-bit number, so 50, 0, 0, 0 gives 50; the longer array
    // below is read as settings text instead.
    const BYTE fifty[] = {50, 0, 0, 0};
    EXPECT_EQ(MaxTransferFromBytes(fifty), 50);
    const BYTE text[] = {'M', 'a', 'x', ' ', 'T', 'r', 'a', 'n', 's', 'f', 'e', 'r', '=', '7'};
    EXPECT_EQ(MaxTransferFromBytes(text), 7);  // no terminating NUL: bounded by the array
    const BYTE junk[] = {'x', 'y'};
    EXPECT_EQ(MaxTransferFromBytes(junk), kFallbackMaxTransfer);
    EXPECT_EQ(MaxTransferFromBytes({}), kFallbackMaxTransfer);  // an empty value with no storage behind it

    // The result tells which argument failed: 1 for a unit number, where 32 is already too high, 2
    // for a model name not in the list, 3 for a Max Transfer above 9999.
    EXPECT_EQ(CheckOmronDeviceSettings(0, "C200H", 25), 0);
    EXPECT_EQ(CheckOmronDeviceSettings(32, "C200H", 25), 1);
    EXPECT_EQ(CheckOmronDeviceSettings(0, "other", 25), 2);
    EXPECT_EQ(CheckOmronDeviceSettings(0, "No initialization", 10000), 3);
}

TEST(HostLinkFrames, FcsOfTheMonitorCommand) {
    // The FCS is the XOR of every character from "@" on, as two upper-case hex digits: 40 for "@",
    // 10 for "S" with "C" and 02 for "0" with "2" make 52, while the two zeros of the unit cancel
    // out.
    EXPECT_EQ(Fcs("@00SC02"), "52");
    EXPECT_EQ(MonitorCommand(0), "@00SC0252*\r");
    const std::string reply = "@00SC00" + Fcs("@00SC00") + "*\r";
    // The 7 is how many characters the FCS covers, and so also the index of its first digit.
    EXPECT_TRUE(CheckFcs(reply, 7));
    const std::string lower = "@00RH005a*\r";  // Fcs("@00RH00") is "5A": lower-case digits do not match
    ASSERT_EQ(Fcs("@00RH00"), "5A");
    EXPECT_TRUE(CheckFcs("@00RH005A*\r", 7));
    EXPECT_FALSE(CheckFcs(lower, 7));
    EXPECT_EQ(ReadCommand(0, Area::DM, 100, 2), "@00RD01000002" + Fcs("@00RD01000002") + "*\r");
    // Five characters of "@00RD", four decimal digits each for word and count, two of FCS and
    // "*\r" make 17.
    EXPECT_EQ(ReadCommand(0, Area::DM, 100, 2).size(), 17u);
    EXPECT_EQ(AbortCommand(3).size(), 9u);
    EXPECT_EQ(InitializationString().size(), 5u);
}

// The sizes follow from a first frame of at most 131 characters and later ones of at most 128. A
// first frame spends 7 on its head, and each frame ends in FCS plus "*\r" (4) or "\r" (3). Words
// are not split between frames, so 124 characters go as 7+120+3=130 and 4+4=8.
TEST(HostLinkFrames, ReplyLayouts) {
    struct Row {
        ItemKind kind;
        std::size_t chars;
        std::vector<std::size_t> sizes;
    };
    const Row rows[] = {
        {ItemKind::Word, 120, {131}},           {ItemKind::Word, 124, {130, 8}},
        {ItemKind::Word, 244, {130, 128}},      {ItemKind::Word, 248, {130, 127, 8}},
        {ItemKind::Word, 4, {15}},              {ItemKind::Flag, 120, {131}},
        {ItemKind::Flag, 121, {131, 4}},        {ItemKind::Flag, 245, {131, 128}},
        {ItemKind::Flag, 246, {131, 128, 4}},  {ItemKind::Flag, 247, {131, 128, 5}},
        {ItemKind::Flag, 370, {131, 128, 128}}, {ItemKind::Flag, 371, {131, 128, 128, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chars);
        const std::vector<ReplyFrame> frames = ReplyFrames(row.kind, row.chars);
        std::vector<std::size_t> sizes;
        std::size_t data = 0;
        for (const ReplyFrame& f : frames) {
            sizes.push_back(f.size);
            data += f.dataLength;
            // Ties the three fields together: whatever lies before and after the data must add up
            // to the frame size, so a wrong offset fails even where the sizes match.
            EXPECT_EQ(f.size, f.dataOffset + f.dataLength + (f.last ? 4 : 3));
        }
        EXPECT_EQ(sizes, row.sizes);
        EXPECT_EQ(data, row.chars);
    }
}

TEST(HostLinkFrames, WriteSplits) {
    const auto dataOf = [](const std::vector<std::string>& frames) {
        std::vector<std::size_t> lengths;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::size_t head = i == 0 ? 9 : 0;  // "@", unit, header, word
            // The last frame closes with FCS and "*\r", the others with FCS and "\r".
            const std::size_t tail = i + 1 == frames.size() ? 4 : 3;
            lengths.push_back(frames[i].size() - head - tail);
        }
        return lengths;
    };
    // A write's head is 9 characters, so a single frame has room for 131-9-4=118: 118 flags, but
    // only 29 whole words, which is 116 characters.
    EXPECT_EQ(dataOf(WriteFrames(0, Area::DM, 0, ItemKind::Word, std::string(116, '0'))),
              (std::vector<std::size_t>{116}));
    EXPECT_EQ(dataOf(WriteFrames(0, Area::DM, 0, ItemKind::Word, std::string(120, '0'))),
              (std::vector<std::size_t>{116, 4}));
    EXPECT_EQ(dataOf(WriteFrames(0, Area::DM, 0, ItemKind::Word, std::string(244, '0'))),
              (std::vector<std::size_t>{116, 124, 4}));
    EXPECT_EQ(dataOf(WriteFrames(0, Area::TC, 0, ItemKind::Flag, std::string(118, '0'))),
              (std::vector<std::size_t>{118}));
    // Where the last frame would be empty, the frame before gives it a flag.
    EXPECT_EQ(dataOf(WriteFrames(0, Area::TC, 0, ItemKind::Flag, std::string(119, '0'))),
              (std::vector<std::size_t>{118, 1}));
    // Frames of 119 and 125 would hold all 244 flags and leave the last one empty, so the second
    // keeps 124 and hands one on. Replies differ here: they do end in an empty frame.
    EXPECT_EQ(dataOf(WriteFrames(0, Area::TC, 0, ItemKind::Flag, std::string(244, '0'))),
              (std::vector<std::size_t>{119, 124, 1}));
    EXPECT_EQ(WriteFrameCount(ItemKind::Word, 29), 1u);
    // The count is in elements: 30 words are 120 characters, 4 more than the first frame takes.
    EXPECT_EQ(WriteFrameCount(ItemKind::Word, 30), 2u);
    EXPECT_EQ(WriteFrameCount(ItemKind::Flag, 119), 2u);
    // Forty bits still count as one frame; the split by length applies to words and flags.
    EXPECT_EQ(WriteFrameCount(ItemKind::Bit, 40), 1u);

    const std::vector<std::string> two = WriteFrames(0, Area::DM, 7, ItemKind::Word, std::string(120, 'A'));
    const std::string first = "@00WD0007" + std::string(116, 'A');
    EXPECT_EQ(two[0], first + Fcs(first) + "\r");
    // Each frame has an FCS over its own characters only, not a running one over the whole write.
    EXPECT_EQ(two[1], "AAAA" + Fcs("AAAA") + "*\r");
}

TEST(HostLinkFrames, ForceFramesAndData) {
    const std::string reset = "@00KRCIO 001005";
    EXPECT_EQ(BitWriteFrame(0, Area::IR, 10, 5, 1, BitAction::Reset), reset + Fcs(reset) + "*\r");
    // After word 0010 come 16 digits, one per bit from 15 down to 0. Bit 5 is therefore the
    // eleventh, and the digit 2 there is the reset; the zeros leave the other bits alone.
    const std::string mask = "@00FKCIO 00100000000000200000";
    EXPECT_EQ(BitWriteFrame(0, Area::IR, 10, 5, 0, BitAction::Reset), mask + Fcs(mask) + "*\r");
    // Cancel sends KC with no area, word or bit, so it cannot be limited to the addressed bit.
    EXPECT_EQ(BitWriteFrame(0, Area::IR, 10, 5, 1, BitAction::Cancel), "@00KC" + Fcs("@00KC") + "*\r");
    // PV has no mask header, so force mode 0 has no frame to build and the result is empty; a
    // caller must check for that before sending.
    EXPECT_TRUE(BitWriteFrame(0, Area::PV, 1, 0, 0, BitAction::Set).empty());

    const BYTE two[] = {2, 0};
    const BYTE one[] = {1, 0};
    const BYTE high[] = {0, 1};
    EXPECT_EQ(BitActionOf(two), BitAction::Cancel);
    EXPECT_EQ(BitActionOf(one), BitAction::Set);
    EXPECT_EQ(BitActionOf(high), BitAction::Set);
    // Both bytes count: FF FF is the VT_BOOL true and sets, while FF 00 is the number 255 and
    // cancels, as 2 does.
    const BYTE boolTrue[] = {0xFF, 0xFF};
    const BYTE lowAllOnes[] = {0xFF, 0x00};
    EXPECT_EQ(BitActionOf(boolTrue), BitAction::Set);
    EXPECT_EQ(BitActionOf(lowAllOnes), BitAction::Cancel);

    std::string text;
    const std::uint16_t words[] = {0xBEEF, 7};
    ASSERT_EQ(EncodeWriteData(Area::DM, ItemKind::Word, words, text), 0u);
    EXPECT_EQ(text, "BEEF0007");
    const std::uint16_t pv[] = {9999, 10000};
    // PV goes out as four decimal digits, so 9999 is the largest value, and one element above it
    // refuses the whole write; DM words use hex and have no such limit.
    EXPECT_EQ(EncodeWriteData(Area::PV, ItemKind::Word, pv, text), status::kOutOfRange);
    const std::uint16_t flags[] = {0, 1, 12};
    ASSERT_EQ(EncodeWriteData(Area::TC, ItemKind::Flag, flags, text), 0u);
    // Any nonzero value becomes "1", here 12. The string was used by the calls above and holds
    // only these flags, so the encoder replaces its content rather than appending.
    EXPECT_EQ(text, "011");

    std::uint16_t value = 0;
    EXPECT_TRUE(DecodeElement(Area::PV, ItemKind::Word, "1234", value));
    EXPECT_EQ(value, 1234);
    // The same four characters are refused for PV, whose digits are decimal, and read as hex for
    // DM.
    EXPECT_FALSE(DecodeElement(Area::PV, ItemKind::Word, "12A4", value));
    EXPECT_TRUE(DecodeElement(Area::DM, ItemKind::Word, "12A4", value));
    EXPECT_EQ(value, 0x12A4);
    EXPECT_TRUE(DecodeElement(Area::TC, ItemKind::Flag, "7", value));
    EXPECT_EQ(value, 1);
}

TEST(HostLinkStatus, EndCodesStayInTheUnitsRange) {
    // The low codes shown sit at 32996 plus the code (0x13 is 19, giving 33015), but 0xA0 sits at
    // 32896 plus 160, so no single offset converts them all.
    EXPECT_EQ(EndCodeStatus(0x01), 32997u);
    EXPECT_EQ(HostLinkStatusText(EndCodeStatus(0x01)), "Not executable in RUN mode");
    EXPECT_EQ(EndCodeStatus(0x13), 33015u);
    EXPECT_EQ(EndCodeStatus(0xA0), 33056u);
    // Code 00 gets an error status here, because a caller asks for one only when 00 is no success,
    // as in a write answered before its last frame.
    EXPECT_EQ(EndCodeStatus(0x00), status::kEndCodeUnknown);
    EXPECT_EQ(EndCodeStatus(0x50), status::kEndCodeUnknown);
    for (unsigned code = 0; code < 256; ++code) EXPECT_GE(EndCodeStatus(code), 32896u) << code;
    EXPECT_TRUE(HostLinkStatusText(32805).empty());
    // Every end code's status has a text, its own or the one for codes without.
    for (unsigned code = 0; code < 256; ++code) EXPECT_FALSE(HostLinkStatusText(EndCodeStatus(code)).empty()) << code;
    EXPECT_EQ(HostLinkStatusText(EndCodeStatus(0x06)), HostLinkStatusText(status::kEndCodeUnknown));
    // A status number without a text gives an empty string; the shared text belongs to
    // kEndCodeUnknown alone, not to unknown numbers.
    EXPECT_TRUE(HostLinkStatusText(33029).empty());
}

}  // namespace
}  // namespace qy::hostlink
