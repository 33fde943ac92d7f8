// Request headers and data against the wire layout, the reference arithmetic per segment class and data kind,
// and what each kind of reply does to its request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/ge-ethernet/toolkit/reference_arithmetic.h"
#include "servers/ge-ethernet/toolkit/reply_interpretation.h"
#include "servers/ge-ethernet/toolkit/request_messages.h"
#include "servers/ge-ethernet/toolkit/tests/wire_text.h"

namespace qy::hct {
namespace {

using testing::Hex;
using testing::SparseHeader;
using testing::SparseText;

// The first two numbers appear in every expected header as 36=10 and 37=0E, which are 16 and 14 in
// hexadecimal.
const LinkAddress kTcpLink{16, 14, 0, 0};

// Takes the characters without a terminator, so a 16-letter text gives exactly the 16 bytes the
// name spans need.
std::vector<BYTE> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One request and the bytes it must produce. The builder is a plain function pointer, so the
// lambdas in the table cannot capture and each row spells out its own arguments.
struct MessageCase {
    const char* name;
    OutgoingMessage (*build)(RequestCounter&);
    // Written as position=value, the position in decimal and the value in hexadecimal: 44=63 is 99
    // at byte 44.
    const char* header;  // non-zero bytes
    const char* data;    // hexadecimal, "" for none
};

// Multi-byte numbers are low byte first, and a zero byte is simply left out. In the first row
// selector 8 is at byte 43, offset 99 at 44 as 63 and the count of 10 at 46 as 0A. Rows with data
// after the header carry its length at byte 4, as 4=09 does for nine bytes; the short writes keep
// their data inside the header from byte 48.
const MessageCase kMessages[] = {
    {"read 10 words of %R from offset 99",
     [](RequestCounter& c) { return ReadMemory(c, kTcpLink, 8, 99, 10); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=04 43=08 44=63 46=0A", ""},
    {"write 4 bytes to %M: short form, template bytes after the data",
     [](RequestCounter& c) { return WriteMemory(c, kTcpLink, 22, 0, 4, Hex("11 22 33 44")); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=07 43=16 46=04 48=11 49=22 50=33 51=44 52=FF 54=FF 55=FF",
     ""},
    {"write 8 bytes: still the short form",
     [](RequestCounter& c) { return WriteMemory(c, kTcpLink, 8, 1, 4, Hex("01 02 03 04 05 06 07 08")); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=07 43=08 44=01 46=04 48=01 49=02 50=03 51=04 52=05 "
     "53=06 54=07 55=08",
     ""},
    {"write 9 bytes to %M: long form with the data after the header",
     [](RequestCounter& c) { return WriteMemory(c, kTcpLink, 22, 5, 9, Hex("01 02 03 04 05 06 07 08 09")); },
     "0=02 4=09 9=02 17=01 30=01 31=80 36=10 37=0E 40=01 41=01 42=09 48=01 49=01 50=07 51=16 52=05 54=09",
     "01 02 03 04 05 06 07 08 09"},
    {"read by name",
     [](RequestCounter& c) {
         // The vector ends with the lambda, so the message must hold its own copy of the 16 bytes
         // for the later comparison. They are the data, hence 10 (16) at bytes 4 and 42; offset 3
         // and count 2 are at 52 and 54.
         const auto names = Bytes("PROGNAMEBLOCKNAM");
         return ReadByName(c, kTcpLink, std::span<const BYTE, 16>(names.data(), 16), 3, 2);
     },
     "0=02 4=10 9=02 17=01 30=01 31=80 36=10 37=0E 41=01 42=10 48=01 49=01 50=06 52=03 54=02",
     "50 52 4F 47 4E 41 4D 45 42 4C 4F 43 4B 4E 41 4D"},
    {"write by name: names then two bytes per word",
     [](RequestCounter& c) {
         // Sixteen name bytes and one word of two bytes make 18, the 12 at bytes 4 and 42.
         const auto names = Bytes("PROGNAMEBLOCKNAM");
         return WriteByName(c, kTcpLink, std::span<const BYTE, 16>(names.data(), 16), 2, 1, Hex("AA BB"));
     },
     "0=02 4=12 9=02 17=01 30=01 31=80 36=10 37=0E 41=01 42=12 48=01 49=01 50=09 52=02 54=01",
     "50 52 4F 47 4E 41 4D 45 42 4C 4F 43 4B 4E 41 4D AA BB"},
    {"list read", [](RequestCounter& c) { return ReadList(c, kTcpLink, 5, false); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=16 43=05", ""},
    {"list read, extended addressing", [](RequestCounter& c) { return ReadList(c, kTcpLink, 5, true); },
     "0=02 8=07 9=01 10=13 17=03 30=01 31=C0 36=10 37=0E 40=01 41=01 42=16 43=05", ""},
    {"delete list", [](RequestCounter& c) { return DeleteList(c, kTcpLink, 5, false); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=17 43=05", ""},
    {"delete list, extended addressing", [](RequestCounter& c) { return DeleteList(c, kTcpLink, 5, true); },
     "0=02 8=07 9=01 10=13 16=04 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=17 43=05", ""},
    {"define list, first message", [](RequestCounter& c) { return DefineListFirst(c, kTcpLink, 0x20, false); },
     "0=02 9=01 12=20 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=15 43=01 44=20 50=01", ""},
    {"define list, first message, extended addressing",
     [](RequestCounter& c) { return DefineListFirst(c, kTcpLink, 0x20, true); },
     "0=02 8=03 9=01 10=16 12=20 16=03 17=01 18=14 30=01 31=C0 36=10 37=0E 40=01 41=01 42=15 43=01 44=20 50=01", ""},
    {"define list, second message: long form with the list prefix",
     [](RequestCounter& c) {
         // The data is a six-byte prefix, twelve bytes ending in the member count, and four bytes
         // per member: 6 + 12 + 4 = 22, the 16 at bytes 4, 12 and 42. The prefix starts with list
         // number 5 and holds 10 (16), the length of what follows it. A member is selector, offset
         // low byte first, and count: 22, 10, 4 gives 16 0A 00 04.
         const BYTE head[7] = {};
         const ListMember members[] = {{22, 10, 4}};
         return DefineListSecond(c, kTcpLink, 5, head, members, false);
     },
     "0=02 4=16 9=02 12=16 17=01 30=01 31=80 36=10 37=0E 41=01 42=16 48=01 49=01 50=48 51=05",
     "05 00 00 00 10 00  00 00 00 00 00 00 00 00 00 00 01 00  16 0A 00 04"},
    {"define list, second message, extended addressing: short form without the prefix",
     [](RequestCounter& c) {
         // Without the prefix the length is 12 + 2 * 4 = 20, the 14 at bytes 4 and 12, and the
         // list number moves to byte 43. Offset 0x1234 shows the byte order as 34 12, and 255 is
         // the largest count a member's single byte can hold.
         const BYTE head[7] = {};
         const ListMember members[] = {{22, 10, 4}, {8, 0x1234, 255}};
         return DefineListSecond(c, kTcpLink, 5, head, members, true);
     },
     "0=02 4=14 8=07 9=03 10=13 12=14 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=48 43=05",
     "00 00 00 00 00 00 00 00 00 00 02 00  16 0A 00 04  08 34 12 FF"},
    {"privilege", [](RequestCounter& c) { return Privilege(c, kTcpLink, 1); },
     "0=08 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=4F 43=01", ""},
    {"mode change 4", [](RequestCounter& c) { return ModeChange(c, kTcpLink, 4); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=20 43=04", ""},
    {"limits read", [](RequestCounter& c) { return ReadLimits(c, kTcpLink, 2, 12, 3); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=38 43=02 44=0C 46=03", ""},
    {"named read", [](RequestCounter& c) {
         // The eight letters, 41 to 48 in hexadecimal, sit inside the header at bytes 43 to 50, so
         // no data follows.
         const auto name = Bytes("ABCDEFGH");
         return ReadNamed(c, kTcpLink, std::span<const BYTE, 8>(name.data(), 8));
     },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=27 43=41 44=42 45=43 46=44 47=45 48=46 49=47 50=48", ""},
    {"seven-byte write", [](RequestCounter& c) {
         // Distinct values show that the seven bytes keep their order at 44 to 50.
         const BYTE seven[7] = {1, 2, 3, 4, 5, 6, 7};
         return WriteSevenBytes(c, kTcpLink, seven);
     },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=24 43=01 44=01 45=02 46=03 47=04 48=05 49=06 50=07", ""},
    {"controller state write", [](RequestCounter& c) { return WriteValue(c, kTcpLink, Template::kT23, 6); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=23 43=06", ""},
    {"controller type", [](RequestCounter& c) { return PlainRequest(c, kTcpLink, Template::kT43); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=43", ""},
    {"controller state", [](RequestCounter& c) { return PlainRequest(c, kTcpLink, Template::kT00); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01", ""},
    {"buffered request", [](RequestCounter& c) { return PlainRequest(c, kTcpLink, Template::kT01); },
     "0=02 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=01", ""},
};

TEST(GeRequestMessages, HeaderAndDataOfEveryService) {
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.name);
        // A new counter for each row gives every message the first number, so rows can be added or
        // moved without changing the others.
        RequestCounter counter;
        const OutgoingMessage message = c.build(counter);
        // Both sides are put into the same text form, so a mismatch shows the byte positions that
        // differ instead of two raw headers.
        EXPECT_EQ(SparseText(message.header), SparseText(SparseHeader(c.header)));
        EXPECT_EQ(message.data, Hex(c.data));
    }
}

// 256 needs the second length byte: 5=01 with byte 4 zero and so left out. A length cut to one
// byte would read as 0.
TEST(GeRequestMessages, AttributeReadSendsTwoHundredFiftySixZeros) {
    RequestCounter counter;
    const OutgoingMessage message = AttributeRead(counter, kTcpLink);
    EXPECT_EQ(SparseText(message.header),
              SparseText(SparseHeader("0=02 5=01 9=01 17=01 30=01 31=C0 36=10 37=0E 40=01 41=01 42=61")));
    EXPECT_EQ(message.data, std::vector<BYTE>(256, 0));
}

TEST(GeRequestMessages, CounterCountsFromOneAndWrapsAfter255AndLinkAddressFollowsTheSession) {
    RequestCounter counter;
    // Differs from kTcpLink in its second number, so a header that used a fixed link address would
    // fail the check on byte 37.
    const LinkAddress changed{16, 4, 0, 0};
    std::vector<int> seen;
    // 257 requests reach one past the wrap: entries 0 to 254 are 1 to 255, entry 255 is 0 and
    // entry 256 is 1 again. Zero is therefore a number that a request can carry.
    for (int i = 0; i < 257; ++i) {
        const Header h = BuildRequest(counter, changed, Template::kT04);
        seen.push_back(h[kAtCounter]);
        ASSERT_EQ(h[37], 4);
    }
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(seen[254], 255);
    EXPECT_EQ(seen[255], 0);
    EXPECT_EQ(seen[256], 1);
}

// A count of some data kind, and the same amount in the units of its segment: words for selector
// 8, bytes for 22, bits for 70.
struct UnitCase {
    BYTE selector;
    BYTE kind;
    DWORD count;
    // Empty when the amount does not fit 16 bits. That differs from 0, which an unknown kind or
    // selector gives.
    std::optional<WORD> units;
    DWORD bytes;
};

TEST(GeReferenceArithmetic, UnitsAndBytesPerSegmentClassAndKind) {
    // By these rows kind 9 is one bit, 1 a byte, 2 a word and 3 two words. Partial units round up:
    // 17 bits of selector 8 take 2 words, thus 4 bytes. The limit lies in units, not in the count:
    // 4095 words of selector 70 are 65520 bits and pass, while 4096 are 65536 and do not. Word
    // segments reach it later in bytes, as 65534 words are 131068 bytes.
    const UnitCase cases[] = {
        {70, 9, 20, 20, 3},        // 20 bits of %I:BIT
        {8, 7, 2, 4, 8},           // two reals in %R: 4 words
        {8, 2, 10, 10, 20},
        {8, 1, 3, 2, 4},           // 3 bytes round up to 2 words
        {8, 9, 17, 2, 4},          // 17 bits round up to 2 words
        {22, 3, 2, 8, 8},          // bytes of %M
        {22, 9, 9, 2, 2},          // 9 bits round up to 2 bytes
        {56, 5, 3, 6, 6},
        {230, 8, 4, 4, 4},
        {72, 2, 1, 16, 2},         // one word of bits
        {86, 3, 2, 64, 8},
        {0, 2, 5, 5, 10},          // program words
        {8, 2, 1025, 1025, 2050},  // one too many for a read
        {8, 3, 32767, 65534, 131068},
        {70, 2, 4095, 65520, 8190},
        {70, 2, 4096, std::nullopt, 0},   // 65,536 bits do not fit the 16-bit length
        {8, 3, 32768, std::nullopt, 0},   // 65,536 words
        {22, 6, 16384, std::nullopt, 0},  // 65,536 bytes
        {8, 0, 10, 0, 0},          // unknown kind counts no bits
        {9, 2, 10, 0, 0},          // no class
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "selector " << int(c.selector) << " kind " << int(c.kind) << " count "
                                          << c.count);
        const auto units = UnitCount(c.selector, c.kind, c.count);
        // ASSERT ends the test at the first wrong unit count, since a byte count worked out from
        // it would mean nothing.
        ASSERT_EQ(units, c.units);
        if (units) {
            EXPECT_EQ(ByteCount(c.selector, *units), c.bytes);
        }
    }
}

// The shift is the offset within its byte for bit segments: 21 is 2 * 8 + 5, which gives 5, and 16
// starts a byte, which gives 0. Selectors 22 and 8 address whole bytes and words, so the same 21
// gives 0.
TEST(GeReferenceArithmetic, BitShiftOnlyForBitSegments) {
    EXPECT_EQ(BitShift(70, 16), 0);
    EXPECT_EQ(BitShift(70, 21), 5);
    EXPECT_EQ(BitShift(86, 7), 7);
    EXPECT_EQ(BitShift(22, 21), 0);
    EXPECT_EQ(BitShift(8, 21), 0);
}

// A8 moved down by 3 is 15, and the low bits of 01 come in on top as 20, giving 35. In the same
// way 01 becomes 0 plus E0 from FF. The last byte has no neighbour and takes zeros, leaving 1F.
TEST(GeReferenceArithmetic, ShiftRightCarriesBitsDownFromTheNextByte) {
    std::vector<BYTE> buffer = Hex("A8 01 FF");
    ShiftRight(buffer.data(), 3, buffer.size());
    EXPECT_EQ(buffer, Hex("35 E0 1F"));
}

// Bits in data count from the lowest bit of the first byte; shift is the position of the first one
// within its byte at the controller.
struct BitWriteCase {
    const char* name;
    const char* data;
    DWORD bits;
    int shift;
    const char* sent;
};

// The bytes sent are shift plus bits, rounded up to whole bytes: 5 + 3 = 8 fits one, 5 + 4 = 9
// needs two. For nine bits at 1, 1FF moved up by 1 is 3FE, sent low byte first as FE 03. In the
// last row FF is first cut to its two valid bits, 3, and 3 moved up by 7 is 180, sent as 80 01.
TEST(GeReferenceArithmetic, BitWritesPutTheFirstBitAtItsPositionAndSendOnlyTheBytesTheyTouch) {
    const BitWriteCase cases[] = {
        // Bits 5, 6 and 7 of one byte: one byte goes out.
        {"3 bits at 5", "05", 3, 5, "A0"},
        // One bit more spills into the next byte.
        {"4 bits at 5", "0F", 4, 5, "E0 01"},
        {"6 bits at 5", "3F", 6, 5, "E0 07"},
        {"9 bits at 1", "FF 01", 9, 1, "FE 03"},
        // Bits beyond the count never reach the controller.
        {"2 bits at 7 with stray bits above", "FF", 2, 7, "80 01"},
    };
    for (const BitWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AlignBitWrite(Hex(c.data), c.bits, c.shift), Hex(c.sent));
    }
}

// A reply and what must become of it: the outcome, and the exact contents of the caller's buffer.
struct ReplyCase {
    const char* name;
    ReplyExpectation expectation;
    const char* header;
    const char* data;
    // Must equal the number of bytes listed in destination, because the whole buffer is compared,
    // untouched bytes included.
    std::size_t destinationSize;
    bool done;
    // Compared when done is false; successful rows put 0 here as a filler.
    LONG driverStatus;
    const char* destination;  // what the destination holds afterwards (0x5A where nothing was written)
};

// "00 01 02 ..." for n bytes.
std::string CountingBytes(int n) {
    // Each byte equals its own position, so a copy that starts at the wrong place or is cut at the
    // wrong length shows up.
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += digits[i / 16];
        text += digits[i % 16];
        text += ' ';
    }
    return text;
}

// For reads whose size is known beforehand. The expected count is what the caller gets, after the
// list prefix has been dropped and the bits shifted, so the reply itself may be longer than this.
ReplyExpectation Exact(LONG state, DWORD expected, int shift = 0, bool dropPrefix = false) {
    ReplyExpectation e;
    e.state = state;
    e.exact = true;
    e.expected = expected;
    e.shift = shift;
    e.dropListPrefix = dropPrefix;
    return e;
}

// For replies whose size is not checked: exact, shift and the prefix setting keep the defaults of
// ReplyExpectation. Data too long for the destination is cut to fit, and shorter data leaves the
// rest as it was.
ReplyExpectation Area(LONG state) {
    ReplyExpectation e;
    e.state = state;
    return e;
}

// A failed reply must leave the destination untouched, which the 5A bytes in the failing rows
// prove.
TEST(GeReplyInterpretation, EachRequestKindAgainstGoodAndBadReplies) {
    const std::string forty = CountingBytes(40);
    // In these rows 31=D4 is a reply held in the header from byte 44, 31=94 one with data behind
    // it, its length at byte 4, and 31=D1 a refusal. A refused read takes its status from bytes 42
    // and 43: 05 and 01 give 0x0501. A wrong size gives 43 when short and 45 when long, but a
    // shifted read may have one byte extra: F0 0F 05 moved down by 4 gives FF 50, the 5 coming
    // from the third byte.
    const ReplyCase cases[] = {
        {"read, inline data", Exact(kSlotRead, 2), "31=D4 44=34 45=12", "", 2, true, 0, "34 12"},
        {"read, data follows", Exact(kSlotRead, 4), "4=04 31=94", "01 02 03 04", 4, true, 0, "01 02 03 04"},
        {"read, reply one byte short", Exact(kSlotRead, 4), "4=03 31=94", "01 02 03", 4, false, 43, "5A 5A 5A 5A"},
        {"read, reply one byte long", Exact(kSlotRead, 4), "4=05 31=94", "01 02 03 04 05", 4, false, 45,
         "5A 5A 5A 5A"},
        {"read, eight bytes cannot come inline", Exact(kSlotRead, 8), "31=D4 44=01", "", 8, false, 43,
         "5A 5A 5A 5A 5A 5A 5A 5A"},
        {"read, refused", Exact(kSlotRead, 2), "31=D1 42=05 43=01", "", 2, false, 0x0501, "5A 5A"},
        {"bit read inside a byte, inline", Exact(kSlotRead, 1, 3), "31=D4 44=A8 45=01", "", 1, true, 0, "35"},
        {"bit read inside a byte, one byte more follows", Exact(kSlotRead, 2, 4), "4=03 31=94", "F0 0F 05", 2, true,
         0, "FF 50"},
        {"bit read inside a byte, two bytes more", Exact(kSlotRead, 2, 4), "4=04 31=94", "F0 0F 05 01", 2, false, 45,
         "5A 5A"},
        {"list read drops its six-byte prefix", Exact(kSlotListRead, 2, 0, true), "4=08 31=94",
         "AA AA AA AA AA AA 01 02", 2, true, 0, "01 02"},
        {"list read shorter than its prefix", Exact(kSlotListRead, 2, 0, true), "4=04 31=94", "AA AA AA AA", 2,
         false, 43, "5A 5A"},
        {"list read, extended addressing keeps every byte", Exact(kSlotListRead, 2), "4=02 31=94", "01 02", 2, true,
         0, "01 02"},
        {"controller type of 40 bytes into the 24 the descriptor holds", Area(kSlotControllerType), "4=28 31=94",
         forty.c_str(), 24, true, 0,
         "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17"},
        {"controller type refused", Area(kSlotControllerType), "31=D1 42=02 43=03", "", 2, false, 0x0203, "5A 5A"},
        {"controller type answered without data", Area(kSlotControllerType), "31=D4", "", 2, false, 0, "5A 5A"},
        {"controller state in the high half of byte 55", Area(kSlotControllerState), "31=D4 55=5C", "", 2, true, 0,
         "05 00"},
        {"controller state refused", Area(kSlotControllerState), "31=D1 42=02 43=03", "", 2, false, 41, "5A 5A"},
        {"buffered request without data", Area(kSlotBuffered), "31=D4", "", 2, false, 41, "5A 5A"},
        {"buffered request longer than its buffer", Area(kSlotBuffered), "4=03 31=94", "01 02 03", 2, true, 0,
         "01 02"},
        {"name list inline", Area(kSlotRead), "31=D4 44=01 45=02 46=03 47=04 48=05 49=06 50=07", "", 8, true, 0,
         "01 02 03 04 05 06 5A 5A"},
        {"limits inline: up to the end of the header", Area(kSlotLimits), "31=D4 44=01 55=0C", "", 14, true, 0,
         "01 00 00 00 00 00 00 00 00 00 00 0C 5A 5A"},
        {"write done", Area(kSlotWrite), "31=D4", "", 0, true, 0, ""},
        {"write answered with data is a refusal", Area(kSlotWrite), "31=94 42=01 43=02", "", 0, false, 0x0102, ""},
        {"privilege refused", Area(kSlotPrivilege), "31=D1 42=01", "", 0, false, 0x0100, ""},
        {"delete done", Area(kSlotDelete), "31=D4", "", 0, true, 0, ""},
        {"define, second message refused", Area(kSlotDefineSecond), "31=D1 42=04 43=04", "", 0, false, 0x0404, ""},
        {"a state the dispatcher does not know", Area(kSlotIdle), "31=D4", "", 0, false, 44, ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Header header = SparseHeader(c.header);
        const std::vector<BYTE> data = Hex(c.data);
        // Filled with a value the replies do not contain, so bytes that were not written can be
        // told from zeros that were.
        std::vector<BYTE> destination(c.destinationSize, 0x5A);
        const ReplyOutcome outcome = InterpretReply(c.expectation, header, data, destination);
        EXPECT_EQ(outcome.done, c.done);
        // The status has a meaning for failures alone, so it is not looked at when the reply was
        // accepted.
        if (!c.done) {
            EXPECT_EQ(outcome.driverStatus, c.driverStatus);
        }
        EXPECT_EQ(destination, Hex(c.destination));
    }
}

// These replies change the session and not a buffer, so they are checked through the outcome's own
// fields, with empty data and destination.
TEST(GeReplyInterpretation, ListNumbersAndModeChanges) {
    ReplyOutcome defined = InterpretReply(Area(kSlotDefineFirst), SparseHeader("31=D4 44=07"), {}, {});
    EXPECT_TRUE(defined.done);
    EXPECT_EQ(defined.listNumber, 7);
    // 254 and 255 mark refused and free list entries: a controller that hands one out is not believed.
    for (const char* header : {"31=D4 44=FE", "31=D4 44=FF", "31=D1 44=07"}) {
        SCOPED_TRACE(header);
        EXPECT_FALSE(InterpretReply(Area(kSlotDefineFirst), SparseHeader(header), {}, {}).done);
    }
    // Mode change 1 gives twice the value of byte 46: 7 becomes 14.
    ReplyOutcome one = InterpretReply(Area(kSlotModeChange1), SparseHeader("31=D4 46=07"), {}, {});
    EXPECT_TRUE(one.setLinkByte);
    EXPECT_EQ(one.linkByte, 14);
    // The same byte value 2 gives 14 after mode change 4 but 4 after mode change 1 below, so the
    // state in the expectation decides how the reply is read.
    ReplyOutcome four = InterpretReply(Area(kSlotModeChange4), SparseHeader("31=D4 46=02"), {}, {});
    EXPECT_TRUE(four.setLinkByte);
    EXPECT_EQ(four.linkByte, 14);
    ReplyOutcome two = InterpretReply(Area(kSlotModeChange1), SparseHeader("31=D4 46=02"), {}, {});
    EXPECT_EQ(two.linkByte, 4);
    // A refused change must leave the link byte alone, or later requests would carry an address
    // the controller did not agree to.
    EXPECT_FALSE(InterpretReply(Area(kSlotModeChange4), SparseHeader("31=D1"), {}, {}).setLinkByte);
}

}  // namespace
}  // namespace qy::hct
