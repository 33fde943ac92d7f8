// The protocol files on their own: item syntax, device settings, frames against the test controller's
// independent decoder, the reply reader fed as a line would feed it, data order, the merge rule and the
// retry rule.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/com/oleauto.h"
#include "servers/kit/tests/scripted_transport.h"
#include "servers/serial/torwick/protocol/torwick_address.h"
#include "servers/serial/torwick/protocol/torwick_batch.h"
#include "servers/serial/torwick/protocol/torwick_data.h"
#include "servers/serial/torwick/protocol/torwick_device_settings.h"
#include "servers/serial/torwick/protocol/torwick_frame.h"
#include "servers/serial/torwick/protocol/torwick_status.h"
#include "servers/serial/torwick/protocol/torwick_transaction.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "tests/serialkit/fd_io.h"

namespace qy::torwick {
namespace {

using serialkit::Hex;
using torwick_test::OpenFrame;
using torwick_test::WireFrame;

// The status expected for item text or an element count that the parser refuses.
constexpr DWORD kBad = 32819;

TEST(TorwickAddress, Syntax) {
    // The expected item lists the first unit, the last unit (inclusive), the byte count, the type,
    // the access and the bit number. Bit items occupy whole words: three bits from %QX0.15 run
    // into the next word, hence 4 bytes.
    struct Row {
        const char* text;
        DWORD count;
        DWORD status;
        TorwickItem item;
    } rows[] = {
        {"%MW0", 1, 0, {0x0000, 0x0003, 2, VT_UI2, 2, 0}},
        {"%IB3.1", 2, 0, {0xE000 + 14, 0xE000 + 17, 2, VT_UI1, 0, 0}},
        {"%QD2", 1, 0, {0xF008, 0xF00F, 4, VT_UI4, 2, 0}},
        {"%MX10.3", 1, 0, {40, 43, 2, VT_BOOL, 0, 3}},
        {"%QX0.15", 3, 0, {0xF000, 0xF007, 4, VT_BOOL, 0, 15}},
        {"%MW5", 10, 0, {20, 59, 20, VT_UI2, 2, 0}},
        {"%MB0.0", 22, 0, {0, 43, 22, VT_UI1, 2, 0}},
        {"%QB1023.1", 1, 0, {0xFFFE, 0xFFFF, 1, VT_UI1, 2, 0}},
        {"%IW1023", 1, 0, {0xEFFC, 0xEFFF, 2, VT_UI2, 0, 0}},
        {"%MB1.2", 1, kBad, {}},
        {"%MX1.16", 1, kBad, {}},
        {"%MW1x", 1, kBad, {}},
        {"%MW", 1, kBad, {}},
        {"%ZW1", 1, kBad, {}},
        {"%mw1", 1, kBad, {}},
        {"%MQ1", 1, kBad, {}},
        {"MW1", 1, kBad, {}},
        {"%MW 1", 1, kBad, {}},
        {"%MW-1", 1, kBad, {}},
        {"%MB1", 1, kBad, {}},
        {"%MW1.0", 1, kBad, {}},
        {"%MX1", 1, kBad, {}},
        {"%MW0", 0, kBad, {}},
        {"%IW1024", 1, kBad, {}},               // end 0xE000 + 4099
        {"%MW14335", 2, kBad, {}},              // one word past the M window
        {"%MW16384", 1, kBad, {}},              // in 16 bits it would wrap to unit 0
        {"%QW0", 65536, kBad, {}},              // in 16 bits a count of 0
        {"%MW99999999999", 1, kBad, {}},
        {"", 1, kBad, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TorwickItem item;
        EXPECT_EQ(ParseTorwickAddress(row.text, row.count, item), row.status);
        // The item is compared only on success; refused rows carry an empty one as filler.
        if (row.status == 0) {
            EXPECT_EQ(item, row.item);
        }
    }
}

TEST(TorwickAddress, CheckAndByteItemText) {
    // Both outputs start at 99, a value no check below expects, so a call that leaves them unset
    // is noticed.
    VARTYPE vt = 99;
    WORD access = 99;
    EXPECT_EQ(CheckTorwickItem("PLC", "%QD2", 1, vt, access), 0u);
    EXPECT_EQ(vt, VT_UI4);
    EXPECT_EQ(access, 2);
    EXPECT_EQ(CheckTorwickItem("PLC", "%MX0.1", 1, vt, access), 0u);
    EXPECT_EQ(vt, VT_BOOL);
    EXPECT_EQ(access, 0);
    // An empty device name or item text has its own status, 32800, distinct from kBad for
    // malformed text, and the type is reset to 0.
    EXPECT_EQ(CheckTorwickItem("", "%MW0", 1, vt, access), 32800u);
    EXPECT_EQ(vt, 0);
    EXPECT_EQ(CheckTorwickItem("PLC", "", 1, vt, access), 32800u);
    EXPECT_EQ(CheckTorwickItem("PLC", "%MW1x", 1, vt, access), kBad);

    EXPECT_EQ(ByteItemText(0), "%MB0.0");
    // Unit 42 is word 10 with 2 units left over, which is byte 1 of that word.
    EXPECT_EQ(ByteItemText(42), "%MB10.1");
    EXPECT_EQ(ByteItemText(0xE00E), "%IB3.1");
    EXPECT_EQ(ByteItemText(0xF008), "%QB2.0");
    // Every byte item text reads back as the start it was made for.
    for (unsigned start = 0; start <= 0xFFFE; start += 2) {
        TorwickItem item;
        // The counter is wider than WORD on purpose: in 16 bits, 0xFFFE + 2 would wrap to 0 and
        // the loop would never end. It steps by 2 because a byte is two units.
        ASSERT_EQ(ParseTorwickAddress(ByteItemText(static_cast<WORD>(start)), 1, item), 0u) << start;
        ASSERT_EQ(item.start, start);
    }
}

TEST(TorwickDeviceSettings, FieldsAndDefaults) {
    // Each field falls back on its own: ":700" keeps the default 3 and "4:" keeps the default
    // 2000. Zero is a value, not a missing field, while negative numbers count as unreadable.
    struct Row {
        const char* text;
        TorwickDeviceSettings settings;
    } rows[] = {
        {"5:1500", {5, 1500}},
        {"3:2000", {3, 2000}},
        {"0:0", {0, 0}},
        {" 2 : 300 ", {2, 300}},
        {"", {3, 2000}},
        {"4", {4, 2000}},
        {"4:", {4, 2000}},
        {":700", {3, 700}},
        {"x:y", {3, 2000}},
        {"-1:-5", {3, 2000}},
        {"1:2:3", {1, 2000}},  // "2:3" is no number
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseTorwickDeviceSettings(row.text), row.settings);
    }
    EXPECT_EQ(ParseSlaveAddress("0"), BYTE{0});
    EXPECT_EQ(ParseSlaveAddress(" 15"), BYTE{15});
    // Addresses run from 0 to 15. 257 has to be refused before any narrowing, since cut to a byte
    // it would pass as 1.
    EXPECT_EQ(ParseSlaveAddress("16"), std::nullopt);
    EXPECT_EQ(ParseSlaveAddress("257"), std::nullopt);
    EXPECT_EQ(ParseSlaveAddress("1a"), std::nullopt);
    EXPECT_EQ(ParseSlaveAddress(""), std::nullopt);
}

TEST(TorwickFrames, RequestsAndTheirCheckBytes) {
    // The length field 00 06 covers the command, the slave and the two 2-byte addresses, but not
    // the check byte; the write below adds two data bytes and so carries 00 08.
    EXPECT_EQ(ReadRequest(1, 0x0000, 0x0003), Hex("F1 59 00 06 A2 01 00 00 00 03 1E"));
    const Bytes value{0x12, 0x34};
    EXPECT_EQ(WriteRequest(2, 0x0000, 0x0003, value), Hex("F1 59 00 08 A1 02 00 00 00 03 12 34 BE"));
    // Start bytes F0 are not stuffed; F1 is.
    const Bytes q = ReadRequest(1, 0xF000, 0xF003);
    // Index 6 is where the start address begins: two start bytes, two length bytes, command and
    // slave come before it.
    EXPECT_EQ(Bytes(q.begin() + 6, q.begin() + 10), Hex("F0 00 F0 03"));
    const Bytes f1 = ReadRequest(1, 0xF100, 0xF103);
    EXPECT_EQ(Bytes(f1.begin() + 6, f1.begin() + 9), Hex("F1 F1 00"));
}

// The test controller's decoder, written apart, reads back every frame the encoder makes, however many of
// its bytes must be doubled: the check byte included.
TEST(TorwickFrames, StuffingRoundTripsThroughTheIndependentDecoder) {
    // An empty payload makes the loop build a read request, any other a write request; 252 bytes
    // is the most a write may carry.
    const std::vector<Bytes> payloads = {
        {}, Hex("F1"), Hex("59"), Hex("F1 59 F1 59"), Bytes(252, 0xF1), Bytes(252, 0x59), Hex("00 F1 F1 59 01 59"),
    };
    for (const Bytes& data : payloads) {
        // The last two starts put F1 or 59 into the address bytes, so that stuffing is exercised
        // there as well as in the data.
        for (const WORD start : {WORD{0x0000}, WORD{0xF158}, WORD{0x59F0}}) {
            SCOPED_TRACE(serialkit::ToHex(data) + " at " + std::to_string(start));
            // With no data this is start - 1, which wraps to 0xFFFF for start 0; the encoder is
            // only expected to carry the bits through.
            const WORD end = static_cast<WORD>(start + 2 * data.size() - 1);
            // The slave numbers F1 and 59 are no real addresses; they are chosen so that the slave
            // byte must be doubled too.
            const Bytes frame = data.empty() ? ReadRequest(0xF1, start, end) : WriteRequest(0x59, start, end, data);
            const std::optional<Bytes> body = OpenFrame(frame);
            ASSERT_TRUE(body.has_value());
            // The body is the unstuffed content from the length field to the last data byte,
            // without start bytes or check byte. The length therefore counts data bytes before
            // doubling.
            Bytes expected{static_cast<BYTE>((6 + data.size()) >> 8), static_cast<BYTE>(6 + data.size()),
                           data.empty() ? BYTE{0xA2} : BYTE{0xA1}, data.empty() ? BYTE{0xF1} : BYTE{0x59},
                           static_cast<BYTE>(start >> 8), static_cast<BYTE>(start), static_cast<BYTE>(end >> 8),
                           static_cast<BYTE>(end)};
            expected.insert(expected.end(), data.begin(), data.end());
            EXPECT_EQ(*body, expected);
            EXPECT_EQ(WireFrame(*body), frame);
        }
    }
    // Check bytes that are themselves F1 or 59 are doubled.
    int doubledChecks = 0;
    for (int b = 0; b < 256 && doubledChecks < 2; ++b) {
        const Bytes frame = WriteRequest(1, 0, 3, Bytes{static_cast<BYTE>(b), 0x00});
        // The last data byte is 00, so two equal stuffed values at the end can only be the check
        // byte and its copy.
        if (IsStuffed(frame.back()) && frame[frame.size() - 2] == frame.back()) {
            ++doubledChecks;
            EXPECT_TRUE(OpenFrame(frame).has_value()) << b;
        }
    }
    // Without this the test would pass even if the search never met a doubled check byte.
    EXPECT_EQ(doubledChecks, 2);
}

// A reply, as the controller would send it: length, status, slave byte, payload.
Bytes ReplyWire(BYTE status, BYTE slaveByte, const Bytes& payload) {
    Bytes body{0, static_cast<BYTE>(2 + payload.size()), status, slaveByte};
    body.insert(body.end(), payload.begin(), payload.end());
    return WireFrame(body);
}

struct Fed {
    DWORD verdict;
    Bytes data;
    std::size_t used;  // bytes the reader asked for
};

// Feeds the reader exactly what it asks for, in pieces of at most `piece` bytes, as a line would.
Fed Feed(ReplyReader reader, const Bytes& wire, BYTE slave, std::size_t piece = 1000) {
    std::size_t at = 0;
    while (!reader.Done() && at < wire.size()) {
        // Wanted must be at least 1 until the reader is Done; a 0 here would leave `at` unchanged
        // and the loop would not end.
        const std::size_t n = std::min({reader.Wanted(), piece, wire.size() - at});
        reader.Take(std::span(wire).subspan(at, n));
        at += n;
    }
    if (!reader.Done()) {
        // The wire ran out before the frame was whole. Verdict and Data are asked for only once
        // the reader is Done; 32828 stands in for the receive failure a line would report.
        return {32828, {}, at};
    }
    const auto data = reader.Data();
    // The data is copied out because the reader is this function's own copy and is gone after the
    // return.
    return {reader.Verdict(slave), Bytes(data.begin(), data.end()), at};
}

TEST(TorwickReplies, ReadRepliesAreJudgedInOrder) {
    const Bytes data = Hex("12 34 56");
    const Bytes good = ReplyWire(3, 0x01, data);
    Bytes badCheck = good;
    badCheck.back() ^= 0x02;
    // The altered check byte must not be a value that needs doubling, or the reader would wait for
    // a copy instead of judging it.
    ASSERT_FALSE(IsStuffed(badCheck.back()));
    Bytes badStart = good;
    badStart[1] = 0x58;
    // Only the low 4 bits of the slave byte are compared, so A1 answers for slave 1 and 09 does
    // not. Error bytes are added to 32896: 18 00 gives 32896 + 24 = 32920, and 80 01 gives 32896 +
    // 128 + 1 = 33025. A wrong slave is reported ahead of the device's error code.
    struct Row {
        const char* name;
        Bytes wire;
        DWORD verdict;
    } rows[] = {
        {"good", good, 0},
        {"slave number in the low 4 bits", ReplyWire(3, 0xA1, data), 0},
        {"other slave", ReplyWire(3, 0x02, data), 32843},
        {"slave 9: the low 4 bits differ in bit 3 only", ReplyWire(3, 0x09, data), 32843},
        {"check byte", badCheck, 32844},
        {"start bytes", badStart, 32842},
        {"status 0 to a read", ReplyWire(0, 0x01, data), 32800},
        {"status 7", ReplyWire(7, 0x01, data), 32800},
        // A read of 3 bytes: the error reply is shorter than the data reply and ends as soon as it is whole.
        {"error reply", ReplyWire(1, 0x01, Hex("18 00")), 32920},
        {"error reply, code split", ReplyWire(1, 0x01, Hex("80 01")), 33025},
        {"error reply for another slave", ReplyWire(1, 0x03, Hex("18 00")), 32843},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The verdict must not depend on how the bytes arrive; single bytes also separate each
        // doubled byte from its copy.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
            const Fed fed = Feed(ReplyReader(ReplyKind::Read, 3), row.wire, 1, piece);
            EXPECT_EQ(fed.verdict, row.verdict) << "pieces of " << piece;
            if (row.verdict == 0) {
                EXPECT_EQ(fed.data, data);
            }
            EXPECT_LE(fed.used, row.wire.size());
        }
    }
}

TEST(TorwickReplies, EveryTruncationOfAGoodReplyWaitsForMore) {
    const Bytes wire = ReplyWire(3, 0xF1, Hex("F1 59 00 59"));
    // The slave byte and the data hold F1 and 59, so some cuts fall between a byte and its copy,
    // where the reader must still wait.
    for (std::size_t cut = 0; cut < wire.size(); ++cut) {
        const Fed fed = Feed(ReplyReader(ReplyKind::Read, 4), Bytes(wire.begin(), wire.begin() + cut), 1);
        EXPECT_EQ(fed.verdict, 32828u) << cut;
    }
}

// The worst case: every byte after the start bytes doubled. The reader reads exactly the frame (nothing of
// what follows it) and keeps no more than its unstuffed length.
TEST(TorwickReplies, AReplyFullOfStuffedBytesIsReadWhole) {
    for (const BYTE fill : {BYTE{0xF1}, BYTE{0x59}}) {
        const Bytes data(255, fill);
        Bytes wire = ReplyWire(3, 0xF1, data);
        const std::size_t frameLength = wire.size();
        // 510 bytes of doubled data plus two start bytes, two length bytes, status, slave and
        // check byte; it is a lower bound because the slave byte F1 is doubled as well.
        EXPECT_GE(frameLength, 2 * 255 + 7u);
        wire.insert(wire.end(), {0xF1, 0x59});  // the head of whatever comes next
        const Fed fed = Feed(ReplyReader(ReplyKind::Read, 255), wire, 1);
        EXPECT_EQ(fed.verdict, 0u);
        EXPECT_EQ(fed.data, data);
        // A reader asking for even one byte too many would be fed the F1 appended above and the
        // count would exceed the frame.
        EXPECT_EQ(fed.used, frameLength);
    }
}

TEST(TorwickReplies, ACopyThatDiffersIsCorruption) {
    Bytes wire = ReplyWire(3, 0x01, Hex("F1 00"));
    ASSERT_EQ(wire[6], 0xF1);
    ASSERT_EQ(wire[7], 0xF1);
    // Byte 6 is the first data byte and byte 7 its copy. A copy that does not match is reported
    // with the check byte's status, 32844.
    wire[7] = 0xF0;
    EXPECT_EQ(Feed(ReplyReader(ReplyKind::Read, 2), wire, 1).verdict, 32844u);
}

TEST(TorwickReplies, WriteReplies) {
    Bytes shortLength = ReplyWire(0, 0x02, {});
    // The length field claims 3 bytes while only status and slave byte follow, which has to give
    // 32845 rather than success.
    shortLength = WireFrame({0x00, 0x03, 0x00, 0x02});
    // A write is confirmed by status 0 and a read by status 3; either one in answer to the other
    // kind is refused with 32800. Slave 10 is binary 1010 and slave 2 is 0010, so a comparison of
    // only three bits would confuse them.
    struct Row {
        const char* name;
        Bytes wire;
        DWORD verdict;
    } rows[] = {
        {"done", ReplyWire(0, 0x02, {}), 0},
        {"done, slave byte F2", ReplyWire(0, 0xF2, {}), 0},
        {"error reply shows the device's code", ReplyWire(1, 0x02, Hex("1A 00")), 32922},
        {"status 3 to a write", ReplyWire(3, 0x02, {}), 32800},
        {"other slave", ReplyWire(0, 0x03, {}), 32843},
        {"slave 10: the low 4 bits differ in bit 3 only", ReplyWire(0, 0x0A, {}), 32843},
        {"slave 10 above the low 4 bits", ReplyWire(0, 0xFA, {}), 32843},
        {"length field beyond the frame", shortLength, 32845},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Feed(ReplyReader(ReplyKind::Write, 0), row.wire, 2).verdict, row.verdict);
    }
}

TEST(TorwickData, WireOrderAndBits) {
    TorwickItem item;
    ASSERT_EQ(ParseTorwickAddress("%MD0", 2, item), 0u);
    // Bytes are reversed within each 4-byte element, while the elements keep their order.
    EXPECT_EQ(WireToCaller(item, Hex("00 00 00 01 00 00 00 02")), Hex("01 00 00 00 02 00 00 00"));
    EXPECT_EQ(CallerToWire(item, Hex("01 00 00 00 02 00 00 00")), Hex("00 00 00 01 00 00 00 02"));
    // A caller's buffer shorter or longer than the item: the frame carries the item's bytes.
    EXPECT_EQ(CallerToWire(item, Hex("01 00")), Hex("00 00 00 01 00 00 00 00"));
    ASSERT_EQ(ParseTorwickAddress("%MW0", 1, item), 0u);
    // Only the first two bytes of the longer buffer belong to the word; a shorter buffer, as
    // above, is filled up with zeros.
    EXPECT_EQ(CallerToWire(item, Hex("34 12 00 00 00 00 00 00")), Hex("12 34"));
    ASSERT_EQ(ParseTorwickAddress("%MB0.0", 3, item), 0u);
    // Single bytes have no order to swap, and F1 and 59 stay single here because doubling belongs
    // to the frame, not to the data.
    EXPECT_EQ(WireToCaller(item, Hex("F1 59 07")), Hex("F1 59 07"));

    // Bit 0 is the highest bit of the first wire byte and bit 15 the lowest of the second: bit 3
    // is mask 10 in the first byte, bit 8 is mask 80 in the second. A set bit is delivered as 01
    // 00.
    struct Row {
        const char* text;
        Bytes word;
        Bytes delivered;
    } bits[] = {
        {"%MX10.3", Hex("10 00"), Hex("01 00")},
        {"%MX10.4", Hex("10 00"), Hex("00 00")},
        {"%MX10.0", Hex("80 00"), Hex("01 00")},
        {"%MX10.8", Hex("00 80"), Hex("01 00")},
        {"%MX10.15", Hex("00 01"), Hex("01 00")},
        {"%MX10.15", Hex("FF FE"), Hex("00 00")},
    };
    for (const Row& row : bits) {
        ASSERT_EQ(ParseTorwickAddress(row.text, 1, item), 0u);
        EXPECT_EQ(WireToCaller(item, row.word), row.delivered) << row.text << " " << serialkit::ToHex(row.word);
    }
}

TEST(TorwickBatch, MergeRule) {
    // Both ends of a span are inclusive, and the row names count by subtraction: units 20 to 39
    // are called 19 units. In these rows a merged span reaches at most 0 to 255, which is 128
    // bytes, and a partial overlap joins at 24 but not at 25. A gap between the two is allowed, as
    // between %MW0 and %MW10, and a member wholly inside joins whatever its overlap.
    struct Row {
        const char* name;
        UnitSpan span;
        UnitSpan member;
        bool joins;
        UnitSpan after;
    } rows[] = {
        {"%MW10 after %MW0", {0, 3}, {40, 43}, true, {0, 43}},
        {"%MW100 after %MW0: span 403", {0, 3}, {400, 403}, false, {0, 3}},
        {"%MW2 inside %MW0 x10", {0, 39}, {8, 11}, true, {0, 39}},
        {"%MW5 x10 overlaps 19 units", {0, 39}, {20, 59}, true, {0, 59}},
        {"%MW2 x10 overlaps 31 units", {0, 39}, {8, 47}, false, {0, 39}},
        {"below, overlapping 24 units", {100, 199}, {80, 124}, true, {80, 199}},
        {"below, overlapping 25 units", {100, 199}, {80, 125}, false, {100, 199}},
        {"covers the span on both sides", {100, 103}, {0, 255}, true, {0, 255}},
        {"covers it, 256 units long", {100, 103}, {0, 256}, false, {100, 103}},
        {"%IW0 after %MW0", {0, 3}, {0xE000, 0xE003}, false, {0, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // WidenSpan changes its first argument, so each row works on a copy; a refused member must
        // leave that copy as it was.
        UnitSpan span = row.span;
        EXPECT_EQ(WidenSpan(span, row.member), row.joins);
        EXPECT_EQ(span, row.after);
    }
    EXPECT_EQ(SpanBytes({0, 43}), 22u);
    // Offsets are in bytes, two units each, so unit 40 lies 20 bytes in. A member that starts
    // before the span has no offset at all, rather than a wrapped one.
    EXPECT_EQ(MemberOffset(0, 40), DWORD{20});
    EXPECT_EQ(MemberOffset(40, 0), std::nullopt);
}

TEST(TorwickStatus, Texts) {
    EXPECT_EQ(TorwickStatusText(32920), "Illegal parameter");
    EXPECT_EQ(TorwickStatusText(33028), "Time Out error 2");
    // Error bytes the device names no text for still have one; past the largest sum there is none.
    EXPECT_EQ(TorwickStatusText(32897), "The device answered with an error code that has no text of its own");
    // Both ends of the device range without a text of its own share one answer; one past the
    // largest sum, below, the text is empty.
    EXPECT_EQ(TorwickStatusText(32896 + 255 + 255), TorwickStatusText(32897));
    EXPECT_EQ(TorwickStatusText(32896 + 255 + 256), "");
    ASSERT_EQ(FrameworkRangeTexts().size(), 4u);
    EXPECT_EQ(FrameworkRangeTexts()[2].code, 32844u);
}

using ScriptedLine = qy::kit::test::ScriptedTransport;

TEST(TorwickTransaction, AnErrorReplyToALongReadShowsTheDevicesCode) {
    ScriptedLine line({ReplyWire(1, 0x01, Hex("20 00"))});
    ReplyReader reader(ReplyKind::Read, 100);
    // Units 0 to 199 are 100 bytes. The error reply carries only two, so the reader must finish
    // early instead of waiting for the rest; 32928 is 32896 + 32.
    const Bytes request = ReadRequest(1, 0, 199);
    EXPECT_EQ(RunTorwickExchange(line, request, reader, 1), 32928u);
    EXPECT_EQ(line.Wire(), request);
    EXPECT_EQ(line.Purges(), 1);
    EXPECT_EQ(line.Left(), 0u);

    // The length 5 promises status, slave byte and three data bytes, but the reply stops after the
    // status. The receive failure is returned as it is, without asking for a verdict.
    ScriptedLine cut({Hex("F1 59 00 05 03")});
    ReplyReader waiting(ReplyKind::Read, 3);
    EXPECT_EQ(RunTorwickExchange(cut, request, waiting, 1), 32828u);
}

TEST(TorwickTransaction, RetryRule) {
    FailureCounter three;
    EXPECT_EQ(three.Failed(32828, 3), 32828u);
    EXPECT_EQ(three.Failed(32844, 3), 32844u);
    EXPECT_EQ(three.Failed(32828, 3), 32828u);
    EXPECT_EQ(three.Failed(32828, 3), 32827u);  // the fourth in a row
    EXPECT_EQ(three.Failed(32828, 3), 32827u);
    // A good reply starts the count again, so the next failure shows its own status.
    three.Succeeded();
    EXPECT_EQ(three.Failed(32828, 3), 32828u);
    FailureCounter none;
    // With a retry count of 0 the very first failure already reports the device as offline, 32827.
    EXPECT_EQ(none.Failed(32828, 0), 32827u);
}

}  // namespace
}  // namespace qy::torwick
