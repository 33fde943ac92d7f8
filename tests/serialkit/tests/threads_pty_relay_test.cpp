// The fault-injecting relay: every rule is seen acting on the bytes, rules change while it runs, and
// every byte is logged with its direction, frame and the faults applied to it.
#include <gtest/gtest.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <vector>

#include "platform/win32/serial_port.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_relay.h"

namespace {

using namespace std::chrono_literals;
using serialkit::Bytes;
using serialkit::Direction;
using serialkit::Fault;
using serialkit::Hex;
using serialkit::PtyRelay;
using serialkit::RelayRule;
using Clock = std::chrono::steady_clock;

// One request from our side and the peer's reply, with what each end must receive.
struct Exchange {
    const char* request;
    const char* atPeer;
    const char* reply;
    const char* atOurs;
};

class RelayTest : public ::testing::Test {
protected:
    // Waits for the relay to take in each message before the next one is sent, so frames are cut where
    // the exchanges put them, whatever the machine's speed.
    void Run(const Exchange& e) {
        Send(ours.get(), Direction::ToPeer, Hex(e.request));
        EXPECT_EQ(serialkit::ReadUpTo(peer.get(), Hex(e.atPeer).size()), Hex(e.atPeer)) << e.request;
        Send(peer.get(), Direction::ToOurs, Hex(e.reply));
        EXPECT_EQ(serialkit::ReadUpTo(ours.get(), Hex(e.atOurs).size()), Hex(e.atOurs)) << e.reply;
    }

    void Send(int fd, Direction direction, const Bytes& bytes) {
        const std::size_t before = relay.Received(direction).size();
        ASSERT_TRUE(serialkit::WriteAll(fd, bytes));
        ASSERT_TRUE(relay.WaitForReceived(direction, before + bytes.size()));
    }

    // With the rules gone, a marker each way must be the very next byte: nothing held back, dropped
    // too little or sent twice is still on the line.
    void ExpectLineClear() {
        relay.SetRules({});
        Run({"7E", "7E", "7E", "7E"});
    }

    PtyRelay relay;
    serialkit::UniqueFd ours = serialkit::OpenRawTty(relay.OursPath());
    serialkit::UniqueFd peer = serialkit::OpenRawTty(relay.PeerPath());
};

TEST_F(RelayTest, RulesActOnTheBytesTheyChoose) {
    const struct {
        const char* what;
        std::vector<RelayRule> rules;
        std::vector<Exchange> exchanges;
    } cases[] = {
        {"clean line", {}, {{"01 02 03", "01 02 03", "A1 A2", "A1 A2"}}},
        {"drop two bytes of every request",
         {{.direction = Direction::ToPeer, .fault = Fault::Drop, .from = 1, .count = 2}},
         {{"01 02 03 04 05", "01 04 05", "A1", "A1"}, {"06 07 08", "06", "A2", "A2"}}},
        {"drop the first reply only",
         {{.direction = Direction::ToOurs, .fault = Fault::Drop, .frame = 0}},
         {{"01", "01", "A1 A2", ""}, {"02", "02", "B1", "B1"}}},
        {"drop the second request whole",
         {{.direction = Direction::ToPeer, .fault = Fault::Drop, .frame = 1}},
         {{"01 02", "01 02", "A1", "A1"}, {"03 04", "", "B1", "B1"}, {"05", "05", "C1", "C1"}}},
        {"duplicate the first byte of every reply",
         {{.direction = Direction::ToOurs, .fault = Fault::Duplicate, .count = 1}},
         {{"01", "01", "A1 A2", "A1 A1 A2"}, {"02", "02", "B1", "B1 B1"}}},
        {"corrupt the last byte of the second reply",
         {{.direction = Direction::ToOurs, .fault = Fault::Corrupt, .frame = 1, .from = 2, .count = 1, .mask = 0xFF}},
         {{"01", "01", "A1 A2 A3", "A1 A2 A3"}, {"02", "02", "B1 B2 B3", "B1 B2 4C"}}},
        {"two rules on one byte",
         {{.direction = Direction::ToPeer, .fault = Fault::Corrupt, .from = 0, .count = 1, .mask = 0x80},
          {.direction = Direction::ToPeer, .fault = Fault::Duplicate, .from = 0, .count = 1}},
         {{"01 02", "81 81 02", "A1", "A1"}}},
    };
    // One relay for every case: each case's rules are set while it runs, and count frames from there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        relay.SetRules(c.rules);
        for (const auto& e : c.exchanges) Run(e);
        ExpectLineClear();
    }
}

TEST_F(RelayTest, LogsEveryByteWithDirectionFrameAndFault) {
    relay.SetRules({{.direction = Direction::ToPeer, .fault = Fault::Drop, .frame = 1}});
    const auto start = Clock::now();
    Run({"01 02", "01 02", "A1", "A1"});
    Run({"03 04", "", "B1", "B1"});
    const auto end = Clock::now();

    const struct {
        Direction direction;
        std::uint8_t byte;
        std::size_t frame, index;
        bool dropped;
    } expected[] = {
        {Direction::ToPeer, 0x01, 0, 0, false}, {Direction::ToPeer, 0x02, 0, 1, false},
        {Direction::ToOurs, 0xA1, 0, 0, false}, {Direction::ToPeer, 0x03, 1, 0, true},
        {Direction::ToPeer, 0x04, 1, 1, true},  {Direction::ToOurs, 0xB1, 1, 0, false},
    };
    const auto log = relay.Log();
    ASSERT_EQ(log.size(), std::size(expected));
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].direction, expected[i].direction);
        EXPECT_EQ(log[i].byte, expected[i].byte);
        EXPECT_EQ(log[i].frame, expected[i].frame);
        EXPECT_EQ(log[i].index, expected[i].index);
        EXPECT_EQ(log[i].Has(Fault::Drop), expected[i].dropped);
        EXPECT_FALSE(log[i].Has(Fault::Corrupt));
        EXPECT_GE(log[i].received, start);
        EXPECT_LE(log[i].received, end);
        if (i > 0) {
            EXPECT_GE(log[i].received, log[i - 1].received);
        }
    }
}

TEST_F(RelayTest, ADelayHoldsTheReplyBack) {
    relay.SetRules({{.direction = Direction::ToOurs, .fault = Fault::Delay, .frame = 0, .pause = 300ms}});
    Send(ours.get(), Direction::ToPeer, Hex("01"));
    ASSERT_EQ(serialkit::ReadUpTo(peer.get(), 1), Hex("01"));
    const auto sent = Clock::now();
    Send(peer.get(), Direction::ToOurs, Hex("A1 A2 A3"));
    EXPECT_EQ(serialkit::ReadUpTo(ours.get(), 3), Hex("A1 A2 A3"));
    EXPECT_GE(Clock::now() - sent, 300ms);
    ExpectLineClear();
}

// A split makes one frame arrive as two bursts: a reader with an inter-byte gap shorter than the split
// sees the first burst end on its own.
TEST_F(RelayTest, ASplitBreaksAFrameWithSilence) {
    relay.SetRules({{.direction = Direction::ToOurs, .fault = Fault::Split, .frame = 0, .from = 3, .count = 1,
                     .pause = 600ms}});
    qy::SerialPort port;
    ours.Reset();
    ASSERT_EQ(port.Open(relay.OursPath()), ERROR_SUCCESS);
    Send(peer.get(), Direction::ToOurs, Hex("01 02 03 04 05 06"));
    Bytes buffer(6);
    const auto first = port.Read(buffer, 10s, 100ms);
    EXPECT_EQ(first.end, qy::SerialEnd::Gap);
    EXPECT_EQ(first.count, 3u);
    const auto rest = port.Read(std::span(buffer).subspan(first.count), 10s, 100ms);
    EXPECT_EQ(rest.end, qy::SerialEnd::Complete);
    EXPECT_EQ(buffer, Hex("01 02 03 04 05 06"));
}

// An unplugged port: the open end hangs up with the name already gone, what the peer sends meanwhile reaches
// nobody, and after the pause a new port stands behind the same name and carries the exchanges again.
TEST_F(RelayTest, AReplugHangsUpThePortAndPutsANewOneBehindItsName) {
    Run({"01", "01", "A1", "A1"});
    auto replugged = std::async(std::launch::async, [&] { return relay.Replug(500ms); });
    pollfd p{ours.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, static_cast<int>(serialkit::kGenerous.count())), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    EXPECT_THROW(serialkit::OpenRawTty(relay.OursPath()), std::system_error) << "the name outlived the port";
    Send(peer.get(), Direction::ToOurs, Hex("B1"));
    ASSERT_TRUE(replugged.get());

    ours = serialkit::OpenRawTty(relay.OursPath());
    // The next byte at the new port is the reply to the next request: the one sent while unplugged is gone.
    Run({"02", "02", "C1", "C1"});
    const auto log = relay.Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2].byte, 0xB1);
    EXPECT_TRUE(log[2].Has(Fault::Drop)) << "the byte sent while unplugged";
    EXPECT_FALSE(log[4].Has(Fault::Drop)) << "the reply after the replug";
}

}  // namespace
