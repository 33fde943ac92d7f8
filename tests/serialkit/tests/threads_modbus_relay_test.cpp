// Our serial port, through the relay, to a third-party Modbus RTU slave: requests written here are
// answered with frames whose checksum is computed here from the RTU definition, a request the relay
// corrupts goes unanswered, and whatever the line did to one frame the slave answers the next request.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/win32/serial_port.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/modbus_rtu_slave.h"
#include "tests/serialkit/pty_relay.h"

namespace {

using namespace std::chrono_literals;
using qy::SerialEnd;
using serialkit::Bytes;
using serialkit::Direction;
using serialkit::Fault;
using serialkit::Hex;
using serialkit::RelayRule;

// CRC-16 of Modbus RTU: reflected polynomial 0xA001, initial value 0xFFFF, sent low byte first.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const auto b : bytes) {
        // The byte goes into the low end because the reflected form shifts right. For a first byte
        // 0x01, 0xFFFF becomes 0xFFFE; its low bit is 0, so it shifts to 0x7FFF, whose low bit is
        // 1, giving 0x3FFF ^ 0xA001 = 0x9FFE.
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// Takes the frame by value, so the caller's bytes stay as they were. A checksum of 0xCDC5 is
// appended as C5 CD.
Bytes WithCrc(Bytes frame) {
    const std::uint16_t crc = Crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// Four bytes are the least a frame can have: unit, function and two checksum bytes. The size test
// must come first, since it keeps `end() - 2` inside the vector.
bool CrcValid(const Bytes& frame) {
    return frame.size() >= 4 && WithCrc(Bytes(frame.begin(), frame.end() - 2)) == frame;
}

// Inserts from `frame`, not from `twice`, whose iterators may be invalidated when it grows.
Bytes Twice(const Bytes& frame) {
    Bytes twice = frame;
    twice.insert(twice.end(), frame.begin(), frame.end());
    return twice;
}

constexpr int kUnit = 0x11;

class ModbusRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected replies below depend on these values; registers go out high byte first, so
        // 0x1234 is read as 12 34.
        slave.Edit([](modbus_mapping_t& m) {
            const std::uint16_t values[] = {0x1234, 0xABCD, 0x0001, 0xFFFF};
            std::copy(std::begin(values), std::end(values), m.tab_registers);
        });
        ASSERT_EQ(port.Open(relay.OursPath()), ERROR_SUCCESS);
        ASSERT_EQ(port.Configure({9600, 8, NOPARITY, ONESTOPBIT}), ERROR_SUCCESS);
    }

    // On entry the size of `reply` is the number of bytes to wait for; on return it is cut to what
    // arrived, so a caller reusing the buffer must size it again. Failures use EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    qy::SerialTransfer Transact(const Bytes& request, Bytes& reply) {
        // Clears leftovers of an earlier exchange, which would otherwise be taken for the start of
        // this reply.
        EXPECT_EQ(port.Purge(), ERROR_SUCCESS);
        EXPECT_EQ(port.Write(request, 1s).end, SerialEnd::Complete);
        const auto result = port.Read(reply, 300ms, 100ms);
        reply.resize(result.count);
        return result;
    }

    // Declaration order matters: the slave is built from the relay's peer path, and destruction
    // runs backwards, so the relay outlives both its users.
    serialkit::PtyRelay relay;
    serialkit::ModbusRtuSlave slave{relay.PeerPath(), kUnit, {.holdingRegisters = 16}};
    qy::SerialPort port;
};

TEST(ModbusCrc, MatchesThePublishedExample) {
    EXPECT_EQ(WithCrc(Hex("01 03 00 00 00 0A")), Hex("01 03 00 00 00 0A C5 CD"));
}

TEST_F(ModbusRelayTest, TheSlaveAnswersThroughTheRelayWithAValidChecksum) {
    // The order counts, as the third case reads what the second wrote. Address 0x20 is 32, past
    // the 16 registers, so the slave returns function 03 with its top bit set, 83, and exception
    // code 02.
    const struct {
        const char* what;
        Bytes request;
        const char* replyWithoutCrc;
    } cases[] = {
        {"read three holding registers", WithCrc(Hex("11 03 00 00 00 03")), "11 03 06 12 34 AB CD 00 01"},
        {"write one register", WithCrc(Hex("11 06 00 03 00 2A")), "11 06 00 03 00 2A"},
        {"read the written register back", WithCrc(Hex("11 03 00 03 00 01")), "11 03 02 00 2A"},
        {"illegal data address", WithCrc(Hex("11 03 00 20 00 01")), "11 83 02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The relay's record grows across the cases, so only the bytes after this mark belong to
        // this request.
        const std::size_t sentBefore = relay.Received(Direction::ToPeer).size();
        const Bytes expected = Hex(c.replyWithoutCrc);
        Bytes reply(expected.size() + 2);
        const auto result = Transact(c.request, reply);
        EXPECT_EQ(result.end, SerialEnd::Complete);
        // Must stop the test here on a short reply, because `end() - 2` is taken below.
        ASSERT_EQ(reply.size(), expected.size() + 2);
        EXPECT_TRUE(CrcValid(reply)) << serialkit::ToHex(reply);
        EXPECT_EQ(Bytes(reply.begin(), reply.end() - 2), expected);
        const Bytes relayed = relay.Received(Direction::ToPeer);
        EXPECT_EQ(Bytes(relayed.begin() + static_cast<long>(sentBefore), relayed.end()), c.request);
    }
    slave.Edit([](modbus_mapping_t& m) { EXPECT_EQ(m.tab_registers[3], 0x002A); });
}

TEST_F(ModbusRelayTest, ARequestCorruptedOnTheLineGoesUnanswered) {
    const Bytes request = WithCrc(Hex("11 03 00 00 00 01"));
    // Hits only the last checksum byte of frame 0, so the same request sent again passes
    // unchanged.
    relay.SetRules({{.direction = Direction::ToPeer, .fault = serialkit::Fault::Corrupt, .frame = 0,
                     .from = request.size() - 1, .count = 1}});
    Bytes reply(7);
    const auto lost = Transact(request, reply);
    EXPECT_EQ(lost.end, SerialEnd::Deadline);
    EXPECT_EQ(lost.count, 0u);

    // The first exchange shrank the buffer to nothing. Seven bytes are unit, function, byte count,
    // one register and the checksum.
    reply.resize(7);
    const auto answered = Transact(request, reply);
    EXPECT_EQ(answered.end, SerialEnd::Complete);
    EXPECT_TRUE(CrcValid(reply));
    // Only the intact request counts as served.
    EXPECT_EQ(slave.Served(), 1u);
}

// A master asks again once its reply time-out has passed; the slave must be back in step by then, whatever
// reached it instead of a good request.
TEST_F(ModbusRelayTest, AfterAnyDamagedFrameTheNextRequestIsAnswered) {
    const Bytes request = WithCrc(Hex("11 03 00 00 00 01"));
    const Bytes reply = WithCrc(Hex("11 03 02 12 34"));
    const auto once = [](Fault fault, std::size_t from, std::size_t count, std::uint8_t mask = 0x01) {
        return std::vector<RelayRule>{
            {.direction = Direction::ToPeer, .fault = fault, .frame = 0, .from = from, .count = count, .mask = mask}};
    };
    // Mask 0x14 turns unit 0x11 into 0x05. Byte count 0xFE would need 7 + 254 + 2 = 263 bytes,
    // over the 256 an RTU frame may have.
    const struct {
        const char* what;
        Bytes sent;
        std::vector<RelayRule> rules;
        Bytes answer;  // to what was sent
    } cases[] = {
        {"garbage", Hex("FF 00 A5 5A 00 FF 13"), {}, {}},
        {"a frame cut short", request, once(Fault::Drop, 5, 3), {}},
        {"a bad checksum", request, once(Fault::Corrupt, 7, 1, 0x40), {}},
        {"a byte doubled", request, once(Fault::Duplicate, 3, 1), {}},
        {"a frame for another unit", request, once(Fault::Corrupt, 0, 1, 0x14), {}},
        {"a byte count longer than any frame", Hex("11 10 00 00 00 7F FE 00 00 00 00"), {}, {}},
        {"another unit's frame, then the rest of one", Hex("05 03 00 00 00 01 85 8E" "00 01 86 9A"), {}, {}},
        {"every byte doubled", request, once(Fault::Duplicate, 0, serialkit::kEveryByte), {}},
        // Told apart by their length, as libmodbus reads frames: each copy is answered.
        {"a whole frame twice", Twice(request), {}, Twice(reply)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        relay.SetRules(c.rules);
        // Where silence is expected the buffer still has one byte, so a stray answer would be
        // caught.
        Bytes answer(std::max<std::size_t>(c.answer.size(), 1));
        // The result is ignored since it differs by case; the comparison of the bytes decides.
        Transact(c.sent, answer);
        EXPECT_EQ(answer, c.answer);
        relay.SetRules({});
        Bytes next(reply.size());
        Transact(request, next);
        EXPECT_EQ(next, reply);
    }
}

}  // namespace
