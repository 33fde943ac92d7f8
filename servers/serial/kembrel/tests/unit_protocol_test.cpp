// The Mitsubishi protocol files alone: item addresses per series, the item and device checks, the settings
// text, the frames with their sum checks, the data characters, and transfers over a scripted line (noise,
// refusals, sum errors, cut replies, replies from another station, the acknowledgement of a good read).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "servers/kit/tests/scripted_transport.h"
#include "servers/serial/kembrel/protocol/mitsubishi_address.h"
#include "servers/serial/kembrel/protocol/mitsubishi_device_settings.h"
#include "servers/serial/kembrel/protocol/mitsubishi_frames.h"
#include "servers/serial/kembrel/protocol/mitsubishi_status.h"
#include "servers/serial/kembrel/protocol/mitsubishi_transfer.h"

namespace qy::mitsubishi {
namespace {

// Checks the protocol functions one at a time, with no server and no port. Item text is parsed
// into type and address, checked against the limits of the series, turned into wire text and put
// into a frame with its sum; the tests follow that path, mostly as tables of input and expected
// result. The transfer tests then run whole exchanges over a scripted line that plays prepared
// answers and records what was sent. Failures are told by status codes, and a failed read also
// leaves its data empty. The tests share only constant frames, so they can run in any order.
constexpr DWORD kTimeout = 32828;

// Adds no sum check. The sum leaves out the lead character, so the tests append it after the
// framed body by hand.
std::string Framed(char lead, const std::string& body) { return std::string(1, lead) + body; }

// ---- item addresses ----

TEST(MitsubishiAddress, ParsesTypeLettersAndDigits) {
    // The type number decides how the digits are read and what is sent; the letters only have to
    // be there. For types 0 and 1 the digits are octal, so X0017 is address 15, and WireAddress
    // turns 15 back into 0017. In the refused rows the last three fields are fillers that are not
    // compared.
    struct Row {
        const char* text;
        DWORD status;
        long type;
        long address;
        const char* wire;
    } rows[] = {
        {"11:D0100", 0, 11, 100, "D0100"},
        {"0:X0017", 0, 0, 15, "X0017"},    // octal
        {"0:x0017", 0, 0, 15, "X0017"},    // lower case goes out in capitals
        {"1:Y0377", 0, 1, 255, "Y0377"},
        {"5:TS010", 0, 5, 10, "TS010"},
        {"11:M0100", 0, 11, 100, "D0100"},  // the letters are not the type: the wire says what the type is
        {"5:T0012", 0, 5, 12, "TS012"},
        {"10:CN200", 0, 10, 200, "CN200"},
        {"10:CN0200", 0, 10, 200, "CN200"},  // a two-letter code with four digits: the zero-padded form
        {"3:M8000", 0, 3, 8000, "M8000"},
        {"11:D100", 32801, 0, 0, ""},    // four characters
        {"11:D00100", 32801, 0, 0, ""},  // six, not a two-letter code
        {"15:D0100", 32801, 0, 0, ""},   // type 15
        {"0:X0018", 32801, 0, 0, ""},    // 8 is no octal digit
        {"1:Y0019", 32801, 0, 0, ""},
        {"5:T1234", 32801, 0, 0, ""},    // too wide for a timer's three digits
        {"11:D0100x", 32801, 0, 0, ""},  // something after the digits
        {"11D0100", 32801, 0, 0, ""},
        {":D0100", 32801, 0, 0, ""},
        {"11:0100", 32801, 0, 0, ""},
        {"11:DDDDD", 32801, 0, 0, ""},
        {"", 32801, 0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        MitsubishiAddress parsed;
        ASSERT_EQ(ParseMitsubishiAddress(row.text, parsed), row.status);
        if (row.status == 0) {
            EXPECT_EQ(parsed.type, row.type);
            EXPECT_EQ(parsed.address, row.address);
            EXPECT_EQ(WireAddress(parsed.type, parsed.address), row.wire);
        }
    }
}

TEST(MitsubishiAddress, FormatsByTypeKeepingTheRightmostDigits) {
    // The number is cut or padded to the width of the type: four digits after a one-letter code,
    // three after a two-letter one or for timers. So 12345 becomes D2345 and 1234 becomes CN234.
    // Type 1 is written in octal, which makes 8 into 0010.
    EXPECT_EQ(FormatMitsubishiAddress(1, 8), "1:Y0010");
    EXPECT_EQ(FormatMitsubishiAddress(5, 12), "5:TS012");
    EXPECT_EQ(FormatMitsubishiAddress(11, 12345), "11:D2345");
    EXPECT_EQ(FormatMitsubishiAddress(10, 1234), "10:CN234");
    EXPECT_EQ(FormatMitsubishiAddress(0, 255), "0:X0377");
    // Types end at 14; a type beyond that has no device code, told by an empty string.
    EXPECT_EQ(MitsubishiDeviceCode(15), "");
    EXPECT_EQ(MitsubishiDeviceCode(8), "CS");
}

TEST(MitsubishiAddress, SeriesRangesAndCountLimits) {
    EXPECT_EQ(MitsubishiSeries("A Series"), 1);
    EXPECT_EQ(MitsubishiSeries("FX Series"), 2);
    EXPECT_EQ(MitsubishiSeries("FX0N Series"), 3);
    EXPECT_EQ(MitsubishiSeries("FX2C Series"), 4);
    EXPECT_EQ(MitsubishiSeries("Other"), 0);
    // The name must match in case. An unmatched name gives 0, the same as Other, and so loses the
    // limits of a series.
    EXPECT_EQ(MitsubishiSeries("fx series"), 0);
    // The bounds are plain numbers even where the item text is octal: 255 is X0377, and 4095 is
    // 7777, the largest four-digit octal number. Type 20 gets a range on series 2 although no such
    // type exists, so the item check has to refuse it by itself.
    struct Row {
        int series;
        long type;
        bool exists;
        long first;
        long last;
    } rows[] = {
        {2, 0, true, 0, 255},     {3, 0, true, 0, 127},     {1, 2, true, 0, 1535},    {3, 3, true, 8000, 8254},
        {4, 8, true, 200, 234},   {3, 8, false, 0, 0},      {3, 10, false, 0, 0},     {3, 13, false, 0, 0},
        {2, 13, true, 6000, 7999}, {2, 20, true, 0, 9999},  {0, 1, true, 0, 4095},    {0, 11, true, 0, 9999},
        {5, 0, false, 0, 0},      {-1, 0, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.series) + "/" + std::to_string(row.type));
        // -7 is no valid bound, so a range reported as found but not filled in would fail.
        long first = -7;
        long last = -7;
        EXPECT_EQ(MitsubishiAddressRange(row.series, row.type, first, last), row.exists);
        if (row.exists) {
            EXPECT_EQ(first, row.first);
            EXPECT_EQ(last, row.last);
        }
    }
    // The limit depends on the width of the data. On FX, 64 words of four digits and 32 double
    // words of eight both come to 256 data characters.
    EXPECT_EQ(MitsubishiMaxCount(0, VT_BOOL), 9999);
    EXPECT_EQ(MitsubishiMaxCount(1, VT_UI4), 1);
    EXPECT_EQ(MitsubishiMaxCount(2, VT_BOOL), 160);
    EXPECT_EQ(MitsubishiMaxCount(4, VT_UI4), 32);
    EXPECT_EQ(MitsubishiMaxCount(2, VT_UI2), 64);
    EXPECT_EQ(MitsubishiMaxCount(3, VT_BOOL), 46);
    EXPECT_EQ(MitsubishiMaxCount(3, VT_UI4), 5);
    EXPECT_EQ(MitsubishiMaxCount(3, VT_R8), 11);
}

ItemSettings Item(const char* model, long type, long address, long count, VARTYPE vt, double rate = 1000.0) {
    // The address comes before the type here, the other way round from the parameters. The type
    // name is derived from vt so that the two agree; tests that need a mismatch change one of them
    // afterwards.
    return {address, type, model, count, rate, std::string(DataTypeName(vt)), vt};
}

TEST(MitsubishiItemCheck, RefusesInOrder) {
    // The address rule covers the whole item: 998 with count 3 ends at 998 + 3 - 1 = 1000, past
    // the last data register 999. Type 3 starts at 8000, so 7999 is refused from below. Other and
    // unknown models skip the checks altogether, which is why a negative rate passes there.
    struct Row {
        const char* name;
        ItemSettings item;
        DWORD status;
    } rows[] = {
        {"D998 x2 on FX", Item("FX Series", 11, 998, 2, VT_UI2), 0},
        {"D998 x3 on FX", Item("FX Series", 11, 998, 3, VT_UI2), 32911},
        {"CN200 as VT_UI4", Item("FX Series", 10, 200, 1, VT_UI4), 0},
        {"CN200 as VT_UI2", Item("FX Series", 10, 200, 1, VT_UI2), 32912},
        {"CN200 x33", Item("FX Series", 10, 200, 33, VT_UI4), 32909},
        {"count 0", Item("FX Series", 11, 0, 0, VT_UI2), 32909},
        {"type 8 on FX0N", Item("FX0N Series", 8, 200, 1, VT_BOOL), 32908},
        {"D1000 as a data register", Item("FX Series", 11, 1000, 1, VT_UI2), 32911},
        {"M7999 special", Item("FX Series", 3, 7999, 1, VT_BOOL), 32911},
        {"negative rate", Item("FX Series", 11, 0, 1, VT_UI2, -1.0), 32915},
        {"rate above 1e9", Item("FX Series", 11, 0, 1, VT_UI2, 1e9 + 1), 32915},
        {"A series count 2", Item("A Series", 11, 0, 2, VT_UI2), 32909},
        {"anything on Other", Item("Other", 13, 99999, 50000, VT_R8, -5.0), 0},
        {"unknown model", Item("Q Series", 11, 0, 1, VT_UI4), 0},
        {"type 20 on FX", Item("FX Series", 20, 0, 1, VT_UI2), 32908},
    };
    // The row is not const because the check takes the settings by reference and, when told to
    // repair, writes to them.
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CheckMitsubishiItemSettings(row.item, false), row.status);
    }
    ItemSettings client = Item("FX Series", 11, 0, 1, VT_UI2);
    client.vt = VT_UI4;  // the requested type's name is right, the native one is not
    EXPECT_EQ(CheckMitsubishiItemSettings(client, false), 32913u);
}

TEST(MitsubishiItemCheck, RepairsEveryValueAndGoesOn) {
    // Everything here is wrong for FX0N: type 8 does not exist there, 300 is over the bit limit of
    // 46, address 5000 is out of range, the rate is negative and neither type name nor vt fits.
    // The repair ends with one bit of type 0 at address 0 and reports success.
    ItemSettings item = Item("FX0N Series", 8, 5000, 300, VT_UI4, -3.0);
    item.typeName = "VT_R4";
    EXPECT_EQ(CheckMitsubishiItemSettings(item, true), 0u);
    EXPECT_EQ(item.type, 0);
    EXPECT_EQ(item.count, 1);
    EXPECT_EQ(item.address, 0);
    EXPECT_EQ(item.rate, 1000.0);
    EXPECT_EQ(item.typeName, "VT_BOOL");
    EXPECT_EQ(item.vt, VT_BOOL);
    // 990 with count 20 would end at 1009. The repair does not shorten the item to the 10
    // registers that fit but sets the count to 1.
    ItemSettings tail = Item("FX Series", 11, 990, 20, VT_UI2);
    EXPECT_EQ(CheckMitsubishiItemSettings(tail, true), 0u);
    EXPECT_EQ(tail.count, 1);
    ItemSettings beyond = Item("FX Series", 20, 0, 1, VT_UI2);
    EXPECT_EQ(CheckMitsubishiItemSettings(beyond, true), 32908u);  // no repair for a type above 14
}

// ---- device settings ----

TEST(MitsubishiDeviceSettings, ReadsTheFourFieldsOrTakesTheDefaults) {
    // One bad or missing field discards the whole text, including the fields that were right:
    // Station=123 also loses its Wait=10 and Batch=1. The size of the wait is not judged here, so
    // -20 is kept and left to the device check.
    struct Row {
        const char* text;
        const char* station;
        const char* pc;
        int wait;
        int batch;
    } rows[] = {
        {"Station=0A;PC=FF;Wait=30;Batch=1", "0A", "FF", 30, 1},
        {"Station=05;PC=ff;Wait=0;Batch=0", "05", "ff", 0, 0},  // sent as it stands
        {"Station=5;PC=F;Wait=10;Batch=1", "05", "0F", 10, 1},  // one character: a leading 0
        {"Station= 5;PC=FF;Wait=10;Batch=1", "05", "FF", 10, 1},  // a blank-padding writer's text
        {"Station=05;PC=FF;Wait=10", "00", "FF", 5, 0},
        {"Station=123;PC=FF;Wait=10;Batch=1", "00", "FF", 5, 0},
        {"Station=G0;PC=FF;Wait=10;Batch=1", "00", "FF", 5, 0},
        {"Station=;PC=FF;Wait=10;Batch=1", "00", "FF", 5, 0},
        {"", "00", "FF", 5, 0},
        {"Station=01;PC=FE;Wait=-20;Batch=1", "01", "FE", -20, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const MitsubishiDeviceSettings read = ParseMitsubishiDeviceSettings(row.text);
        EXPECT_EQ(read.station, row.station);
        EXPECT_EQ(read.pc, row.pc);
        EXPECT_EQ(read.wait, row.wait);
        EXPECT_EQ(read.batch, row.batch);
    }
}

TEST(MitsubishiDeviceSettings, DeviceCheckRoundsTheWaitAndRepairs) {
    // A wait within 0 to 150 is rounded down to tens even without repair, so 75 becomes 70 and 5
    // becomes 0. Out of range, it is left as it was and refused, or with repair set to 0; 151 is
    // not pulled back to 150.
    struct Row {
        int wait;
        std::string resource;
        bool repair;
        DWORD status;
        int after;
        const char* resourceAfter;
    } rows[] = {
        {75, "COM1", false, 0, 70, "COM1"},    {150, "COM1", false, 0, 150, "COM1"},
        {5, "COM1", false, 0, 0, "COM1"},      {151, "COM1", false, 32907, 151, "COM1"},
        {-1, "COM1", true, 0, 0, "COM1"},      {151, "COM1", true, 0, 0, "COM1"},
        {20, "", false, 32904, 20, ""},        {25, "", true, 0, 20, "New Resource"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wait);
        DeviceCheck check{"FX Series", "00", "FF", row.wait, row.resource};
        EXPECT_EQ(CheckMitsubishiDeviceSettings(check, row.repair), row.status);
        EXPECT_EQ(check.wait, row.after);
        EXPECT_EQ(check.resource, row.resourceAfter);
    }
}

// ---- frames ----

RequestHeader Header(const std::string& address, bool bits, long count, int wait = 0) {
    // `bits` chooses between BR/BW and WR/WW, and the wait is given in milliseconds although one
    // digit is sent.
    return {"00", "FF", bits, wait, address, count};
}

TEST(MitsubishiFrames, RequestsAndSumChecks) {
    // The sum adds up the characters after the lead and keeps the low byte as two hex digits: here
    // the total is 0x32B, giving 2B.
    EXPECT_EQ(BuildReadRequest(Header("D0100", false, 1)), Framed(kEnq, "00FFWR0D010001") + "2B");
    EXPECT_EQ(BuildWriteFrame(Header("D0100", false, 1), "1234"), Framed(kEnq, "00FFWW0D0100011234") + "FA");
    // A wait of 150 is 15 tens, sent as the single hex digit F. In the next line the count 160
    // goes out as A0 and the station keeps its lower case.
    EXPECT_EQ(BuildReadRequest(Header("X0020", true, 3, 150)), Framed(kEnq, "00FFBRFX002003") + "43");
    EXPECT_EQ(BuildReadRequest({"0a", "FF", true, 30, "M0100", 160}), Framed(kEnq, "0aFFBR3M0100A0") + "63");
    // An acknowledgement carries station and PC only, with no sum check.
    EXPECT_EQ(BuildAckFrame("00", "FF"), Framed(kAck, "00FF"));
    // In a reply the closing ETX belongs to the sum: the characters up to it make 0x1C7, and with
    // 3 added 0x1CA.
    EXPECT_EQ(MitsubishiSumCheck("00FF00C8\x03"), "CA");
    EXPECT_EQ(MitsubishiSumCheck(""), "00");
    EXPECT_EQ(ToHexDigits(0x1ABCD, 4), "ABCD");
    EXPECT_EQ(ToHexDigits(255, 2), "FF");
}

// Copies the values in the byte order of the host, which is how a caller's buffer holds them, so
// the comparisons do not depend on that order.
std::vector<BYTE> Words(std::initializer_list<std::uint16_t> values) {
    std::vector<BYTE> bytes(values.size() * 2);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

TEST(MitsubishiFrames, DataCharactersBothWays) {
    // Each bit element takes a 16-bit word from the caller and gives one character; any nonzero
    // word, such as 7, becomes 1.
    EXPECT_EQ(EncodeData(VT_BOOL, Words({1, 0, 7}), 3), "101");
    EXPECT_EQ(EncodeData(VT_UI2, Words({0x1234, 0xABCD}), 2), "1234ABCD");
    const std::uint32_t big[] = {0x89ABCDEF};
    EXPECT_EQ(EncodeData(VT_UI4, std::span(reinterpret_cast<const BYTE*>(big), 4), 1), "89ABCDEF");
    EXPECT_EQ(EncodeData(VT_UI2, Words({0x1234}), 2), "12340000");  // a short buffer: zeros, nothing read past it

    EXPECT_EQ(DecodeData(VT_BOOL, "105"), Words({1, 0, 1}));
    EXPECT_EQ(DecodeData(VT_UI2, "00C8abcd"), Words({200, 0xABCD}));
    std::vector<BYTE> expected(4);
    const std::uint32_t value = 0x00010002;
    std::memcpy(expected.data(), &value, 4);
    EXPECT_EQ(DecodeData(VT_UI4, "00010002"), expected);
    // Words need groups of four hex digits. A sign is refused as well, although a general number
    // parser might accept it. The result is then empty, not zero.
    EXPECT_FALSE(DecodeData(VT_UI2, "00C"));
    EXPECT_FALSE(DecodeData(VT_UI2, "-0C8"));
    EXPECT_FALSE(DecodeData(VT_UI2, "00G8"));
}

// ---- transfers ----

using ScriptedLine = qy::kit::test::ScriptedTransport;

const std::string kReadRequest = Framed(kEnq, "00FFWR0D010001") + "2B";
const std::string kAckFrame = Framed(kAck, "00FF");
// ETX and the sum have to be separate literals: in one literal the C and A would be read as
// further hex digits of the \x03 escape.
const std::string kGoodReply = Framed(kStx, "00FF00C8\x03") + "CA";
constexpr Peer kPeer{"00", "FF"};

TEST(MitsubishiTransfer, ReadsAndAcknowledgesAGoodReply) {
    ScriptedLine line({kGoodReply});
    std::string data;
    // The 4 is the number of data characters expected, one word of four digits. The length of the
    // reply follows from it and is not read from the line.
    EXPECT_EQ(ReadTransfer(line, kReadRequest, kAckFrame, kPeer, 4, true, data), 0u);
    EXPECT_EQ(data, "00C8");
    EXPECT_EQ(line.Texts(), (std::vector<std::string>{kReadRequest, kAckFrame}));
    EXPECT_EQ(line.Discards(), 1);
}

TEST(MitsubishiTransfer, ReadFailuresSendNoAcknowledgement) {
    // The rows for another station, the missing ETX and the bad digits carry correct sums, so it
    // is the later checks that refuse them. A NAK is enough for a refusal, even without the rest.
    // With 8 characters expected, the good reply is 4 short and runs into the timeout. The
    // lower-case row adds up to 0x20A and shows that station, PC and sum are compared without
    // regard to case.
    struct Row {
        const char* name;
        std::string answer;
        std::size_t dataChars;
        DWORD status;
    } rows[] = {
        {"nine noise characters, then the reply", std::string(9, 'x') + kGoodReply, 4, 0},
        {"ten noise characters", std::string(10, 'x') + kGoodReply, 4, 32921},
        {"a sum error", Framed(kStx, "00FF00C8\x03") + "CB", 4, 32916},
        {"a refusal", Framed(kNak, "00FF06"), 4, 32919},
        {"a refusal cut short", Framed(kNak, "00"), 4, 32919},
        {"nothing", "", 4, kTimeout},
        {"a reply cut short", Framed(kStx, "00FF00C8\x03"), 4, kTimeout},
        {"another station", Framed(kStx, "01FF00C8\x03") + "CB", 4, 32920},
        {"no ETX where the length puts it", Framed(kStx, "00FF00C8\x04") + "CB", 4, 32920},
        {"data that are no digits", Framed(kStx, "00FF00X8\x03") + "DF", 4, 32920},
        {"a reply for another count", kGoodReply, 8, kTimeout},
        {"lower-case station and sum", Framed(kStx, "00ff00C8\x03") + "0a", 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLine line({row.answer});
        // Starts with old content to show that a failed read clears it instead of leaving it for
        // the caller.
        std::string data = "stale";
        EXPECT_EQ(ReadTransfer(line, kReadRequest, kAckFrame, kPeer, row.dataChars, true, data), row.status);
        EXPECT_EQ(line.Texts().size(), row.status == 0 ? 2u : 1u);
        if (row.status != 0) {
            EXPECT_EQ(data, "");
        }
    }
}

// A reply cut short after a good one: the old reply's characters must not complete it.
TEST(MitsubishiTransfer, ACutReplyNeverBorrowsAnEarlierOne) {
    // The second answer stops after 7 of 12 characters. If the tail of the first were still in a
    // buffer, it would fill up the frame and the status would be a sum error, not a timeout.
    ScriptedLine line({kGoodReply, Framed(kStx, "00FF01")});
    std::string data;
    ASSERT_EQ(ReadTransfer(line, kReadRequest, kAckFrame, kPeer, 4, true, data), 0u);
    EXPECT_EQ(ReadTransfer(line, kReadRequest, kAckFrame, kPeer, 4, true, data), kTimeout);
    EXPECT_EQ(data, "");
}

TEST(MitsubishiTransfer, BitRepliesTakeAnyCharacter) {
    // Three bits come as three characters, passed on as received; turning the 5 into a 1 is left
    // to DecodeData.
    ScriptedLine line({Framed(kStx, "00FF105\x03") + MitsubishiSumCheck("00FF105\x03")});
    std::string data;
    EXPECT_EQ(ReadTransfer(line, kReadRequest, kAckFrame, kPeer, 3, false, data), 0u);
    EXPECT_EQ(data, "105");
}

TEST(MitsubishiTransfer, Writes) {
    const std::string frame = Framed(kEnq, "00FFWW0D0100011234") + "FA";
    // Before the ACK even STX characters count as noise, as they begin nothing in the answer to a
    // write. An answer counts only when complete, so an ACK with three of its four characters ends
    // in a timeout.
    struct Row {
        const char* name;
        std::string answer;
        DWORD status;
    } rows[] = {
        {"acknowledged", Framed(kAck, "00FF"), 0},
        {"acknowledged after noise", std::string(9, '\x02') + Framed(kAck, "00FF"), 0},
        {"ten noise characters", std::string(10, '?') + Framed(kAck, "00FF"), 32921},
        {"refused", Framed(kNak, "00FF02"), 32919},
        {"acknowledged by another station", Framed(kAck, "0AFF"), 32920},
        {"an acknowledgement cut short", Framed(kAck, "00F"), kTimeout},
        {"nothing", "", kTimeout},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLine line({row.answer});
        EXPECT_EQ(WriteTransfer(line, frame, kPeer), row.status);
        // One frame in every case: a write is neither acknowledged by the sender nor sent again
        // after a failure.
        EXPECT_EQ(line.Texts(), std::vector<std::string>{frame});
    }
}

TEST(MitsubishiTransfer, FiveFailuresInARowThenOfflineUntilAGoodTransfer) {
    // The first five failures pass their own status through and from the sixth on 32827 replaces
    // it, whatever the cause. Only Clear starts the count anew, so the caller has to call it after
    // a good transfer.
    FailureCount count;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(count.Failed(kTimeout), kTimeout) << i;
    }
    EXPECT_EQ(count.Failed(32916), 32827u);
    EXPECT_EQ(count.Failed(32916), 32827u);
    count.Clear();
    EXPECT_EQ(count.Failed(32916), 32916u);
}

TEST(MitsubishiStatus, TextsOfTheUnit) {
    EXPECT_EQ(MitsubishiStatusText(32916), "The device returned a packet with an invalid checksum.");
    EXPECT_EQ(MitsubishiStatusText(32904),
              "The comm resource associated with this device is not valid.  Please choose or create a comm resource.");
    EXPECT_EQ(MitsubishiStatusText(32919), "The device refused the request (NAK).");
    // A code without a text gives an empty string, on either side of the unit's range, so a caller
    // can tell it from a known one.
    EXPECT_EQ(MitsubishiStatusText(32895), "");
    EXPECT_EQ(MitsubishiStatusText(32922), "");
}

}  // namespace
}  // namespace qy::mitsubishi
