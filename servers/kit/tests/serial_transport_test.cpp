// The serial adapter over a stand-in of the serial manager's port: what the port is handed, what a read's
// outcome becomes, and each reply-deadline rule, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "servers/kit/serial_transport.h"
#include "tests/serialkit/manual_serial_clock.h"

namespace qy::kit {
namespace {

using std::chrono::milliseconds;

// The manager's port as the adapter uses it: what was written, the time-out each read ran under, and a
// scripted outcome for the next read (its status and how many bytes it delivered).
struct PortStandIn {
    DWORD Write(const BYTE* data, DWORD length) {
        written.insert(written.end(), data, data + length);
        return writeStatus;
    }
    DWORD Read(BYTE* buffer, DWORD* length) {
        readTimeouts.push_back(timeout);
        const DWORD n = std::min<DWORD>(*length, static_cast<DWORD>(input.size()));
        std::copy_n(input.begin(), n, buffer);
        input.erase(input.begin(), input.begin() + n);
        *length = readStatus == 0 || readStatus == kTransportTimeout ? n : 0;
        return readStatus;
    }
    void Purge(DWORD flags) { purges.push_back(flags); }
    void SetTimeout(DWORD milliseconds) { timeout = milliseconds; }

    std::vector<BYTE> written;
    std::vector<BYTE> input;
    std::vector<DWORD> readTimeouts;
    std::vector<DWORD> purges;
    DWORD timeout = 2000;
    DWORD writeStatus = 0;
    DWORD readStatus = 0;
};

using Transport = SerialTransportOf<PortStandIn>;

TEST(SerialTransport, HandsThePortEveryByteAsGiven) {
    PortStandIn port;
    serialkit::ManualSerialClock clock;
    Transport line(port, ReplyDeadline::PerRead(), clock);
    EXPECT_EQ(line.Send(std::string_view("@00RD\0\xFF", 7)), 0u);
    const std::vector<BYTE> frame{0x01, 0x10, 0x00, 0xFF};
    EXPECT_EQ(line.Send(frame), 0u);
    EXPECT_EQ(port.written, (std::vector<BYTE>{'@', '0', '0', 'R', 'D', 0x00, 0xFF, 0x01, 0x10, 0x00, 0xFF}));
    port.writeStatus = 32800;
    EXPECT_EQ(line.Send(frame), 32800u);
}

// What a read reports, whatever the revision's manager made of it: only a full buffer is a success, and
// the count says what arrived only where bytes did arrive.
TEST(SerialTransport, AReadIsCompleteOrATimeOut) {
    struct Case {
        const char* name;
        DWORD portStatus;
        std::size_t arriving;
        DWORD status;
        std::size_t got;
    };
    const Case cases[] = {
        {"all arrived", 0, 4, 0, 4},
        {"short, older revision's success", 0, 3, kTransportTimeout, 3},
        {"short, later revision's time-out", kTransportTimeout, 1, kTransportTimeout, 1},
        {"nothing", kTransportTimeout, 0, kTransportTimeout, 0},
        {"port failed", 32800, 0, 32800, 0},
        {"cancelled by a stop", 32768, 0, 32768, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortStandIn port;
        port.input.assign({0x41, 0x42, 0x43, 0x44});
        port.input.resize(c.arriving);
        port.readStatus = c.portStatus;
        serialkit::ManualSerialClock clock;
        Transport line(port, ReplyDeadline::PerRead(), clock);
        std::vector<BYTE> buffer(4, 0xEE);
        std::size_t got = 99;
        EXPECT_EQ(line.Receive(std::span(buffer), got), c.status);
        EXPECT_EQ(got, c.got);
    }
}

TEST(SerialTransport, DiscardForgetsInputOnlyAndPurgeBothDirections) {
    PortStandIn port;
    serialkit::ManualSerialClock clock;
    Transport line(port, ReplyDeadline::PerRead(), clock);
    line.DiscardInput();
    line.Purge();
    EXPECT_EQ(port.purges, (std::vector<DWORD>{PURGE_RXABORT | PURGE_RXCLEAR,
                                               PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR}));
}

// Per read: every read of a reply waits the whole time-out again, however long the reply has taken so far;
// without a time-out of its own the resource's stands.
TEST(SerialTransport, PerReadGivesEveryReadTheWholeTimeOut) {
    PortStandIn port;
    serialkit::ManualSerialClock clock;
    Transport line(port, ReplyDeadline::PerRead(300), clock);
    EXPECT_EQ(port.timeout, 300u);
    ASSERT_EQ(line.Send(std::string_view("Q")), 0u);
    port.input.assign(3, 0x30);
    std::vector<BYTE> one(1);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(milliseconds(250));
        EXPECT_EQ(line.Receive(std::span(one)), 0u);
    }
    EXPECT_EQ(port.readTimeouts, (std::vector<DWORD>{300, 300, 300}));

    PortStandIn resource;
    resource.timeout = 1500;
    Transport own(resource, ReplyDeadline::PerRead(), clock);
    resource.input.assign(1, 0x30);
    EXPECT_EQ(own.Receive(std::span(one)), 0u);
    EXPECT_EQ(resource.readTimeouts, (std::vector<DWORD>{1500}));
}

// From the send: the reads of one reply share one deadline; each is given what is left of it, and once it
// has passed a read fails at once, without waiting on the port. The next send starts a new deadline.
TEST(SerialTransport, FromSendGivesTheWholeReplyOneDeadline) {
    PortStandIn port;
    serialkit::ManualSerialClock clock;
    Transport line(port, ReplyDeadline::FromSend(300), clock);
    ASSERT_EQ(line.Send(std::string_view("Q")), 0u);
    port.input.assign(2, 0x30);
    std::vector<BYTE> one(1);
    clock.Advance(milliseconds(120));
    EXPECT_EQ(line.Receive(std::span(one)), 0u);
    clock.Advance(milliseconds(179));
    EXPECT_EQ(line.Receive(std::span(one)), 0u);
    clock.Advance(milliseconds(1));
    port.input.assign(1, 0x30);
    EXPECT_EQ(line.Receive(std::span(one)), kTransportTimeout);
    EXPECT_EQ(port.readTimeouts, (std::vector<DWORD>{180, 1})) << "the late read never reached the port";
    EXPECT_EQ(port.input.size(), 1u);

    ASSERT_EQ(line.Send(std::string_view("Q")), 0u);
    EXPECT_EQ(line.Receive(std::span(one)), 0u);
    EXPECT_EQ(port.readTimeouts.back(), 300u);
}

}  // namespace
}  // namespace qy::kit
