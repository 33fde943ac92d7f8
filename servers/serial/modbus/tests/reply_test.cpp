// The reply check and the search for a reply among stray bytes.
#include <gtest/gtest.h>

#include <string>

#include "servers/serial/modbus/modbus_crc.h"
#include "servers/serial/modbus/modbus_reply.h"
#include "servers/serial/modbus/tests/wire_bytes.h"

namespace qy::modbus {
namespace {

using modbus_test::Concat;
using modbus_test::Frame;
using modbus_test::Hex;
using V = ReplyVerdict;

// The requests the replies below answer. Slave 17 is 11 on the wire, and two registers mean a
// reply with 4 data bytes.
const ModbusRequest kRead = ReadRequest(17, 3, 0x100, 2, 4);
// The value is given as its two bytes in wire order, 12 then 34, and the reply has to echo them
// along with the offset.
const ModbusRequest kWrite = WriteRegisterRequest(17, 0x100, 0x12, 0x34);
// The reply to this one repeats the offset and the quantity, not the data.
const ModbusRequest kWriteMany = WriteMultipleRequest(17, 16, 0x100, 2, Hex("00 01 00 02"));

// Damages just the last CRC byte and leaves the content good. The frame is taken by value, so the
// caller's own stays intact.
Bytes FlipCrc(Bytes frame) {
    frame.back() ^= 0xFF;
    return frame;
}

struct Row {
    const char* name;
    // Held by reference, so it has to name one of the constants above and not a temporary.
    const ModbusRequest& request;
    Bytes frame;
    // The second value, where given, is the exception code the device sent.
    ReplyCheck expected;
    DWORD status;
};

// Frame adds a valid CRC, so apart from the two corrupt rows each one fails on its content alone.
// An exception sets the high bit of the function, 03 to 83 or 10 to 90, and counts only for the
// function asked. Codes with a status of their own get it; code 5 shares 32826 with a mismatch and
// a wrong station.
TEST(ModbusReplyCheck, VerdictsInTheirOrder) {
    const Row rows[] = {
        {"two registers", kRead, Frame("11 03 04 00 0A 01 02"), {V::kAccept}, 0},
        {"checksum flipped", kRead, FlipCrc(Frame("11 03 04 00 0A 01 02")), {V::kCorrupt}, 32912},
        {"too short", kRead, Hex("11 03"), {V::kCorrupt}, 32912},
        {"other station", kRead, Frame("12 03 04 00 0A 01 02"), {V::kNotOurs}, 32826},
        {"exception 02", kRead, Frame("11 83 02"), {V::kDeviceError, 2}, 32906},
        {"exception 05", kRead, Frame("11 83 05"), {V::kDeviceError, 5}, 32826},
        {"exception 07", kRead, Frame("11 83 07"), {V::kDeviceError, 7}, 32911},
        {"exception 08", kRead, Frame("11 83 08"), {V::kDeviceError, 8}, 32910},
        {"exception, too long", kRead, Frame("11 83 02 00"), {V::kMismatch}, 32826},
        {"exception of another function", kRead, Frame("11 84 02"), {V::kMismatch}, 32826},
        {"other function", kRead, Frame("11 04 04 00 0A 01 02"), {V::kMismatch}, 32826},
        {"count not asked for", kRead, Frame("11 03 02 00 0A"), {V::kMismatch}, 32826},
        {"count and length disagree", kRead, Frame("11 03 04 00 0A 01"), {V::kMismatch}, 32826},
        {"register echo", kWrite, Frame("11 06 01 00 12 34"), {V::kAccept}, 0},
        {"register echo, other value", kWrite, Frame("11 06 01 00 12 35"), {V::kMismatch}, 32826},
        {"register echo, other offset", kWrite, Frame("11 06 01 01 12 34"), {V::kMismatch}, 32826},
        {"register echo, too long", kWrite, Frame("11 06 01 00 12 34 00"), {V::kMismatch}, 32826},
        {"multiple echo", kWriteMany, Frame("11 10 01 00 00 02"), {V::kAccept}, 0},
        {"multiple echo, other quantity", kWriteMany, Frame("11 10 01 00 00 03"), {V::kMismatch}, 32826},
        {"write exception 04", kWriteMany, Frame("11 90 04"), {V::kDeviceError, 4}, 32908},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ReplyCheck check = CheckReply(row.request, row.frame);
        EXPECT_EQ(check, row.expected);
        EXPECT_EQ(ReplyStatus(check), row.status);
    }
}

TEST(ModbusReplyCheck, EveryTruncationOfAGoodReplyIsRefused) {
    const std::pair<const ModbusRequest*, Bytes> good[] = {
        {&kRead, Frame("11 03 04 00 0A 01 02")},
        {&kWrite, Frame("11 06 01 00 12 34")},
        {&kWriteMany, Frame("11 10 01 00 00 02")},
    };
    for (const auto& [request, frame] : good) {
        // The whole reply has to pass first, or the refusals below would prove nothing.
        ASSERT_EQ(CheckReply(*request, frame).verdict, V::kAccept);
        // Starts at an empty frame and stops one byte short of the whole one.
        for (std::size_t length = 0; length < frame.size(); ++length) {
            SCOPED_TRACE(length);
            EXPECT_NE(CheckReply(*request, std::span(frame).first(length)).verdict, V::kAccept);
        }
    }
}

// Feeds the reader exactly what it asks for, from `line`, as a port would; stops when the line runs dry.
ModbusReplyReader& Read(ModbusReplyReader& reader, const Bytes& line) {
    std::size_t at = 0;
    // This relies on the reader wanting at least one byte until it is done; a 0 before that would
    // loop forever.
    while (!reader.Done() && at + reader.Wanted() <= line.size()) {
        const std::size_t n = reader.Wanted();
        reader.Take(std::span(line).subspan(at, n));
        at += n;
    }
    return reader;
}

// The search moves on one byte at a time and gives up once more than three have been skipped. With
// 11 11 03 in front, the heads tried are 11 11 03, then 11 03 11, whose count is not 4, then 03 11
// 03, and at last the real 11 03 04. A head that fits settles the place: if the CRC then fails,
// the result is corrupt and no later reply is looked for.
TEST(ModbusReplyReader, FindsTheReplyAmongStrayBytes) {
    const Bytes good = Frame("11 03 04 00 0A 01 02");
    struct Case {
        const char* name;
        Bytes line;
        ReplyCheck expected;
    } rows[] = {
        {"at once", good, {V::kAccept}},
        {"after two stray bytes", Concat(Hex("00 FF"), good), {V::kAccept}},
        {"after three stray bytes", Concat(Hex("11 11 03"), good), {V::kAccept}},
        {"after four stray bytes", Concat(Hex("00 00 00 00"), good), {V::kNoHeader}},
        {"after five stray bytes", Concat(Hex("01 02 03 04 05"), good), {V::kNoHeader}},
        {"a head with the wrong count is noise", Concat(Hex("11 03 02"), good), {V::kAccept}},
        {"exception", Frame("11 83 02"), {V::kDeviceError, 2}},
        {"exception after noise", Concat(Hex("AA"), Frame("11 83 03")), {V::kDeviceError, 3}},
        {"bad CRC ends the search", FlipCrc(good), {V::kCorrupt}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModbusReplyReader reader(kRead);
        // Read also returns when the line runs dry, so being done has to be checked before the
        // result means anything.
        ASSERT_TRUE(Read(reader, row.line).Done());
        EXPECT_EQ(reader.Result(), row.expected);
        if (row.expected.verdict == V::kAccept) {
            // The data is what lies between the count byte and the CRC, and it is empty unless the
            // reply was accepted.
            EXPECT_EQ(Bytes(reader.Data().begin(), reader.Data().end()), Hex("00 0A 01 02"));
        } else {
            EXPECT_TRUE(reader.Data().empty());
        }
    }
}

// The count field of a read reply is one byte: a request for 255 bytes is the largest there is, and its
// 260-byte reply is read whole; one more byte cannot be asked for.
TEST(ModbusReplyReader, TheLargestReplyIsReadWhole) {
    // Quantity and byte count are passed separately. 127 registers would be 254 bytes; 255 is
    // given here to fill the count field to its end.
    const ModbusRequest largest = ReadRequest(17, 4, 0, 127, 255);
    EXPECT_EQ(largest.replyDataBytes, 255);
    Bytes body{17, 4, 255};
    // The values run upward, so a lost or shifted byte would show in the comparison.
    for (int i = 0; i < 255; ++i) body.push_back(static_cast<BYTE>(i));
    Bytes frame = body;
    AppendCrc(frame);
    // Three bytes of head, 255 of data and two of CRC.
    ASSERT_EQ(frame.size(), 260u);
    ModbusReplyReader reader(largest);
    ASSERT_TRUE(Read(reader, frame).Done());
    EXPECT_EQ(reader.Result().verdict, V::kAccept);
    EXPECT_EQ(Bytes(reader.Data().begin(), reader.Data().end()), Bytes(body.begin() + 3, body.end()));

    const Bytes most(255, 0x5A);
    // 2040 coils are exactly 255 bytes, the most the count field of a write can state.
    const ModbusRequest write = WriteMultipleRequest(17, 15, 0, 2040, most);
    ASSERT_EQ(write.frame.size(), 7u + 255u + 2u);
    // The count follows slave, function, two bytes of offset and two of quantity.
    EXPECT_EQ(write.frame[6], 255);
    EXPECT_EQ(Bytes(write.frame.begin() + 7, write.frame.end() - 2), most);
}

// The line ends with the reply's last byte. A reader that asked for even one byte too many would
// leave Read without enough to give, and it would not be done.
TEST(ModbusReplyReader, WriteRepliesAndAskingNoMoreThanTheFrame) {
    ModbusReplyReader reader(kWrite);
    EXPECT_EQ(reader.Wanted(), 2u);  // the head of a write reply is slave and function
    const Bytes line = Concat(Hex("FE"), Frame("11 06 01 00 12 34"));
    Read(reader, line);
    ASSERT_TRUE(reader.Done());
    EXPECT_EQ(reader.Result().verdict, V::kAccept);
    EXPECT_EQ(reader.Wanted(), 0u);

    ModbusReplyReader exception(kWrite);
    // An exception is 5 bytes against the 8 of an echo, so the reader has to see the function byte
    // before it decides how much more to ask for.
    Read(exception, Frame("11 86 02"));
    EXPECT_EQ(exception.Result(), (ReplyCheck{V::kDeviceError, 2}));

    ModbusReplyReader silent(kRead);
    EXPECT_EQ(silent.Wanted(), 3u);
    silent.Take(Hex("11 03 04 00 0A 01 02 99 99 99 99 99"));  // more than asked: only the head is taken
    EXPECT_FALSE(silent.Done());
    // What remains of the frame: 4 data bytes and 2 of CRC. The surplus handed over above does not
    // count towards it.
    EXPECT_EQ(silent.Wanted(), 6u);
}

// A transport that frames and addresses replies itself hands over the body alone: function code and what
// follows, no slave byte, no CRC. The same checks hold on it.
TEST(ModbusReplyCheck, TheBodyAloneIsCheckedWithoutSlaveOrCrc) {
    const Row rows[] = {
        {"two registers", kRead, Hex("03 04 00 0A 01 02"), {V::kAccept}, 0},
        {"empty", kRead, Hex(""), {V::kCorrupt}, 32912},
        {"function alone", kRead, Hex("03"), {V::kCorrupt}, 32912},
        {"a whole frame is no body", kRead, Frame("11 03 04 00 0A 01 02"), {V::kMismatch}, 32826},
        {"exception 02", kRead, Hex("83 02"), {V::kDeviceError, 2}, 32906},
        {"exception, too long", kRead, Hex("83 02 00"), {V::kMismatch}, 32826},
        {"other function", kRead, Hex("04 04 00 0A 01 02"), {V::kMismatch}, 32826},
        {"count not asked for", kRead, Hex("03 02 00 0A"), {V::kMismatch}, 32826},
        {"count and length disagree", kRead, Hex("03 04 00 0A 01"), {V::kMismatch}, 32826},
        {"register echo", kWrite, Hex("06 01 00 12 34"), {V::kAccept}, 0},
        {"register echo, other value", kWrite, Hex("06 01 00 12 35"), {V::kMismatch}, 32826},
        {"register echo, other offset", kWrite, Hex("06 01 01 12 34"), {V::kMismatch}, 32826},
        {"multiple echo", kWriteMany, Hex("10 01 00 00 02"), {V::kAccept}, 0},
        {"multiple echo, other quantity", kWriteMany, Hex("10 01 00 00 03"), {V::kMismatch}, 32826},
        {"write exception 04", kWriteMany, Hex("90 04"), {V::kDeviceError, 4}, 32908},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The verdicts map to the same statuses as those of whole frames.
        const ReplyCheck check = CheckReplyBody(row.request, row.frame);
        EXPECT_EQ(check, row.expected);
        EXPECT_EQ(ReplyStatus(check), row.status);
    }
    for (const Bytes& good : {Hex("03 04 00 0A 01 02"), Hex("06 01 00 12 34")}) {
        // The first byte of a body is the function, which tells the read reply from the write
        // echo.
        const ModbusRequest& request = good[0] == 0x03 ? kRead : kWrite;
        // With no CRC to expose a cut, the lengths have to: the read body must hold the 4 bytes
        // its count states, and the echo its full 5.
        for (std::size_t length = 0; length < good.size(); ++length) {
            SCOPED_TRACE(length);
            EXPECT_NE(CheckReplyBody(request, std::span(good).first(length)).verdict, V::kAccept);
        }
    }
}

}  // namespace
}  // namespace qy::modbus
