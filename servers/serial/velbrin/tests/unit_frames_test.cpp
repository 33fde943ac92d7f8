// Optomux frames and checksums against the protocol's own byte examples, the write commands of every
// module type with their refusals, and the parse of read replies.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "servers/serial/velbrin/protocol/optomux_frames.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"

namespace qy::optomux {
namespace {

using Bytes = std::vector<BYTE>;

// The type picked sets the byte count given to the code under test: a WORD makes two bytes, an int
// or float four, in the machine's own byte order.
template <class T>
Bytes BytesOf(T value) {
    Bytes data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    return data;
}

// Reads the value at an index counted in units of T, so T must have the width that the parse
// stored: WORD for bits, a 32-bit integer or float for the rest. The reply must hold at least
// index + 1 such values. Copying the bytes avoids any demand on their alignment.
template <class T>
T ValueAt(const ParsedReply& reply, std::size_t index) {
    T value{};
    std::memcpy(&value, reply.data.data() + index * sizeof value, sizeof value);
    return value;
}

// The checksum is the sum of the character codes modulo 256, as two hex digits. "05M" gives 0x30 +
// 0x35 + 0x4D = 0xB2. The leading ">" is not part of the sum.
TEST(OptomuxFrames, TheProtocolsExamples) {
    EXPECT_EQ(OptomuxChecksum("05M"), "B2");
    EXPECT_EQ(OptomuxChecksum("0008"), "C8");
    EXPECT_EQ(BuildReadCommand(0, false, 0x0008, 1, 5).frame, ">05MB2\r");

    // The write prefix prints the unit address in lower case, 10 as "0a", whereas a read command
    // prints 0xAB as "AB". The checksum depends on the case, so the two forms are not
    // interchangeable.
    std::string write = WritePrefix(10);
    EXPECT_EQ(write, ">0a");
    // All bits set counts as on, just like 1. The sum over "0aK0008" is 0x1A4, of which A4 is
    // kept.
    const Bytes on = BytesOf<WORD>(0xFFFF);
    ASSERT_EQ(AppendWriteCommand(write, 1, false, 0x0008, on.data(), on.size()), 0u);
    EXPECT_EQ(write, ">0aK0008A4\r");

    // A value that is neither off nor on must be refused before anything reaches the frame, so the
    // caller's prefix is still intact afterwards.
    std::string refused = WritePrefix(10);
    const Bytes two = BytesOf<WORD>(2);
    EXPECT_EQ(AppendWriteCommand(refused, 1, false, 0x0008, two.data(), two.size()), 33000u);
    EXPECT_EQ(refused, ">0a");  // nothing appended

    // The last character is the terminator, the two before it are the checksum and the rest is
    // data: "0008" sums to 0xC8.
    EXPECT_EQ(CheckOptomuxReplyChecksum("0008C8\r"), 0u);
    EXPECT_EQ(CheckOptomuxReplyChecksum("0008C9\r"), 32904u);
    EXPECT_EQ(CheckOptomuxReplyChecksum("0008c8\r"), 32904u);  // upper case only
}

// Unit 7 and position 4 (mask 0x0010) are used throughout. Types 0, 1 and 4 send no mask, as their
// reply covers the whole module and ParseReply picks the bit. The other types name their positions
// in the command.
TEST(OptomuxFrames, ReadCommandsOfEveryModuleType) {
    struct Row {
        std::int32_t module;
        bool option;
        DWORD count;
        const char* body;  // between ">" and the checksum
        // Data characters alone, without the leading "A", the checksum and the terminator. A value
        // takes four characters, so three make 12, but type 17 takes three, so two make 6.
        std::size_t replyLength;
    } rows[] = {
        {0, false, 1, "07M", 4},           {1, true, 1, "07M", 4},
        {2, false, 1, "07e0010", 4},       {2, true, 3, "07f0010", 12},
        {3, false, 1, "07W0010", 4},       {3, true, 1, "07X0010", 4},
        {4, false, 1, "07Q", 4},           {4, true, 1, "07R", 4},
        {16, false, 1, "07L0010", 4},      {16, true, 2, "07U0010", 8},
        {17, false, 2, "07K0010", 6},      {19, false, 1, "07a0010", 4},
        {19, true, 1, "07c0010", 4},       {20, false, 1, "07d0010", 4},
        {20, true, 1, "07f0010", 4},       {35, false, 1, "07l0010", 4},
        {41, true, 1, "07o0010", 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        const ReadCommand command = BuildReadCommand(row.module, row.option, 0x0010, row.count, 7);
        EXPECT_EQ(command.frame, std::string(">") + row.body + OptomuxChecksum(row.body) + "\r");
        EXPECT_EQ(command.replyDataLength, row.replyLength);
    }
    // An unknown module type yields an empty frame instead of an error status, so a caller has to
    // test for that before sending.
    EXPECT_EQ(BuildReadCommand(0xAB, false, 1, 1, 0x1F).frame, "");  // no such module type
    EXPECT_EQ(BuildReadCommand(16, false, 0x0031, 3, 0xAB).frame.substr(0, 8), ">ABL0031");
}

// Each row starts from the same prefix and checks both the status and the frame. The refusals
// differ by cause: 32998 for a module and option that take no writes, 33000 to 33001 and 32999 for
// a value outside the few that the type knows, 33004 for a number too large to send.
TEST(OptomuxFrames, WriteCommandsAndTheirRefusals) {
    struct Row {
        const char* name;
        std::int32_t module;
        bool option;
        // The width follows the module's native type: two bytes for types 0, 1 and 4, four for
        // counters and analog modules, and a float for type 33.
        Bytes value;
        DWORD status;
        // The command letter carries the value for digital types, as in "c" for duration 2. Analog
        // types append digits: three for type 17, so 5 becomes "005", and four for averaging. A
        // float is cut, not rounded: 16.9 becomes 16, sent as "0010", and -1.0 becomes "FFFF".
        const char* body;  // after the prefix ">0c", before the checksum
    } rows[] = {
        {"digital input", 0, false, BytesOf<WORD>(1), 32998, ""},
        {"output off", 1, false, BytesOf<WORD>(0), 0, "L0004"},
        {"output on", 1, false, BytesOf<WORD>(1), 0, "K0004"},
        {"output on as -1", 1, false, BytesOf<short>(-1), 0, "K0004"},
        {"output 2", 1, false, BytesOf<WORD>(2), 33000, ""},
        {"duration 0", 2, false, BytesOf<int>(0), 0, "g0004"},
        {"duration 1", 2, false, BytesOf<int>(1), 0, "b0004"},
        {"duration 2", 2, false, BytesOf<int>(2), 0, "c0004"},
        {"duration 3", 2, false, BytesOf<int>(3), 33001, ""},
        {"events 0", 3, false, BytesOf<int>(0), 0, "Y0004"},
        {"events 1", 3, false, BytesOf<int>(1), 0, "U0004"},
        {"events 2", 3, false, BytesOf<int>(2), 0, "V0004"},
        {"latch 0", 4, false, BytesOf<short>(0), 0, "S0004"},
        {"latch 1", 4, false, BytesOf<short>(1), 0, "O0004"},
        {"latch 2", 4, false, BytesOf<short>(2), 0, "P0004"},
        {"latch 7", 4, false, BytesOf<short>(7), 33001, ""},
        {"averaging on", 16, true, BytesOf<int>(0x20), 0, "T00040020"},
        {"input without averaging", 16, false, BytesOf<int>(1), 32998, ""},
        {"output", 17, false, BytesOf<int>(0xABC), 0, "S0004ABC"},
        {"output 5", 17, false, BytesOf<int>(5), 0, "S0004005"},
        {"output above 12 bits", 17, false, BytesOf<int>(0x1000), 33004, ""},
        {"output 0xFFFF", 17, false, BytesOf<int>(0xFFFF), 33004, ""},
        {"clear minimum", 19, false, BytesOf<int>(0), 0, "b0004"},
        {"minimum 1", 19, false, BytesOf<int>(1), 32999, ""},
        {"clear maximum", 20, false, BytesOf<int>(0), 0, "e0004"},
        {"maximum 1", 20, false, BytesOf<int>(1), 32999, ""},
        {"temperature averaging", 33, true, BytesOf(16.9f), 0, "T00040010"},
        {"temperature negative", 33, true, BytesOf(-1.0f), 0, "T0004FFFF"},
        {"temperature read-only", 33, false, BytesOf(1.0f), 32998, ""},
        {"temperature not finite", 33, true, BytesOf(std::numeric_limits<float>::infinity()), 33004, ""},
        {"temperature beyond 32 bits", 33, true, BytesOf(1e12f), 33004, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh prefix for each row, because the call appends to the string it is given.
        std::string frame = WritePrefix(12);
        EXPECT_EQ(AppendWriteCommand(frame, row.module, row.option, 0x0004, row.value.data(), row.value.size()),
                  row.status);
        // The unit address belongs to the checksum although WritePrefix wrote it before the
        // command was known, so it is put back in front of the body here.
        const std::string body = std::string("0c") + row.body;
        EXPECT_EQ(frame, row.status == 0 ? ">" + body + OptomuxChecksum(body) + "\r" : std::string(">0c"));
    }
}

// Inputs are configured with "H" and outputs with "I", for digital and analog modules alike: 0 and
// 16 are inputs, 1 and 17 outputs. The probe request ends in a digit equal to the module type less
// 32, so 41 gives "9".
TEST(OptomuxFrames, ConfigurationRequests) {
    EXPECT_EQ(PowerUpClearFrame(5), ">05A" + OptomuxChecksum("05A") + "\r");
    EXPECT_EQ(ConfigurePositionsFrame(5, 0, 0x0008), ">05H0008" + OptomuxChecksum("05H0008") + "\r");
    EXPECT_EQ(ConfigurePositionsFrame(5, 1, 0x0008), ">05I0008" + OptomuxChecksum("05I0008") + "\r");
    EXPECT_EQ(ConfigurePositionsFrame(5, 17, 0x0008), ">05I0008" + OptomuxChecksum("05I0008") + "\r");
    EXPECT_EQ(ConfigurePositionsFrame(5, 16, 0x0008), ">05H0008" + OptomuxChecksum("05H0008") + "\r");
    EXPECT_EQ(ProbeTypeFrame(5, 41, 0x8000), ">05k80009" + OptomuxChecksum("05k80009") + "\r");
}

// A refusal from the unit maps to 32896 plus its two hex digits, so "06" gives 32902. Digits that
// are not hex give 32996 instead of some number in that range.
TEST(OptomuxFrames, TerminatorsNaksAndShortReplies) {
    EXPECT_EQ(CheckOptomuxTerminator('\r'), 0u);
    EXPECT_EQ(CheckOptomuxTerminator('.'), 0u);
    EXPECT_EQ(CheckOptomuxTerminator('\n'), 32997u);
    EXPECT_EQ(NakStatus("00"), 32896u);
    EXPECT_EQ(NakStatus("06"), 32902u);
    EXPECT_EQ(NakStatus("FF"), 32896u + 255);
    EXPECT_EQ(NakStatus("?x"), 32996u);
    // Every reply too short for a checksum and a terminator is refused without reading before its start.
    for (const char* shortReply : {"", "\r", "C\r"}) {
        EXPECT_EQ(CheckOptomuxReplyChecksum(shortReply), 32904u) << shortReply;
    }
    // Three characters are the shortest reply that can pass: the sum of no data is 0, written
    // "00", followed by the terminator.
    EXPECT_EQ(CheckOptomuxReplyChecksum("00\r"), 0u);  // no data: checksum of nothing
}

// Outside a batch a digital reply is reduced to 0 or 1 by its mask, and a failure shows in the
// status of the whole reply.
TEST(OptomuxFrames, ParseOfOrdinaryItems) {
    const ParsedReply bit = ParseReply(0, 0x0008, 1, false, "0008");
    EXPECT_EQ(bit.status, 0u);
    EXPECT_EQ(ValueAt<WORD>(bit, 0), 1);
    // 0xFFFB has every bit set but bit 2, the one that mask 0x0004 asks for, so the result is 0.
    EXPECT_EQ(ValueAt<WORD>(ParseReply(1, 0x0004, 1, false, "FFFB"), 0), 0);

    // Analog readings carry an offset of 0x1000, so "1800" is 0x800 and the valid range is 1000 to
    // 1FFF; below it is 33003, above it 33004. Counters and type 17 outputs have no offset.
    // Question marks stand for a missing module (33002), while other characters that are not hex
    // give 32996.
    struct Row {
        const char* name;
        std::int32_t module;
        const char* data;
        DWORD status;
        std::int32_t value;  // for status 0
    } rows[] = {
        {"analog 1800", 16, "1800", 0, 0x800},
        {"analog 1000", 16, "1000", 0, 0},
        {"analog 1FFF", 16, "1FFF", 0, 0xFFF},
        {"analog under", 16, "0000", 33003, 0},
        {"analog over", 16, "2000", 33004, 0},
        {"analog missing", 16, "????", 33002, 0},
        {"analog garbage", 16, "1XYZ", 32996, 0},
        {"minimum", 19, "1010", 0, 0x10},
        {"maximum over", 20, "F000", 33004, 0},
        {"counter", 2, "ABCD", 0, 0xABCD},
        {"counter missing", 3, "????", 33002, 0},
        {"output", 17, "ABC", 0, 0xABC},
        {"output missing", 17, "???", 33002, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ParsedReply parsed = ParseReply(row.module, 0x0001, 1, false, row.data);
        EXPECT_EQ(parsed.status, row.status);
        if (row.status == 0) {
            EXPECT_EQ(ValueAt<std::int32_t>(parsed, 0), row.value);
        }
    }
    // Temperatures are signed 16-bit counts of sixteenths: 0x0190 is 400, and 400 / 16 = 25.0.
    const ParsedReply warm = ParseReply(33, 1, 1, false, "0190");
    EXPECT_EQ(warm.status, 0u);
    EXPECT_EQ(ValueAt<float>(warm, 0), 25.0f);
    // 0xEEF0 is -4368 as a signed number, and -4368 / 16 = -273.0. The value is delivered along
    // with the under-range status, so a status other than 0 does not mean that the data is empty.
    const ParsedReply cold = ParseReply(33, 1, 1, false, "EEF0");
    EXPECT_EQ(cold.status, 33003u);
    EXPECT_EQ(ValueAt<float>(cold, 0), -273.0f);
    EXPECT_EQ(ParseReply(33, 1, 1, false, "7FF0").status, 33004u);
    EXPECT_EQ(ParseReply(0x55, 1, 1, false, "0000").status, 32800u);
}

TEST(OptomuxFrames, BatchesKeepTheMaskedWordAndAStatusPerValue) {
    // Two advises on position 3 make a one-bit mask: the batch keeps the word, not a boolean.
    const ParsedReply word = ParseReply(0, 0x0008, 1, true, "000A");
    // 0x000A has bits 1 and 3 set, and the mask keeps bit 3. The same reply outside a batch would
    // give 1.
    EXPECT_EQ(word.status, 0u);
    EXPECT_EQ(ValueAt<WORD>(word, 0), 0x0008);

    // Mask 0x0031 selects three positions, so the twelve characters split into three groups of
    // four. A bad group marks its own value and leaves the overall status at 0, so a reader of a
    // batch must look at valueStatuses too.
    const ParsedReply values = ParseReply(16, 0x0031, 3, true, "1800????0000");
    EXPECT_EQ(values.status, 0u);
    EXPECT_EQ(values.valueStatuses, (std::vector<DWORD>{0, 33002, 33003}));
    EXPECT_EQ(ValueAt<std::int32_t>(values, 0), 0x800);
    // A missing value still takes up its slot, filled with 0, which keeps the later values at
    // their own index.
    EXPECT_EQ(ValueAt<std::int32_t>(values, 1), 0);

    const ParsedReply counters = ParseReply(2, 0x0003, 2, true, "0001????");
    EXPECT_EQ(counters.valueStatuses, (std::vector<DWORD>{0, 33002}));
    // Two values need eight characters. With four the split itself is impossible, so the whole
    // reply fails and not just the second value.
    EXPECT_EQ(ParseReply(16, 0x0003, 2, true, "1000").status, 32996u);  // fewer characters than values
}

}  // namespace
}  // namespace qy::optomux
