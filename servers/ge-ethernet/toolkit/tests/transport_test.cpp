// The TCP driver against a bare peer: connects that fail, headers and data that arrive in pieces, a full
// send buffer, sequence numbers, and the messages that end a connection. Each test has its own loopback
// address at the controller port.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/winsock.h"
#include "servers/ge-ethernet/toolkit/tcp_driver.h"
#include "servers/ge-ethernet/toolkit/tests/raw_peer.h"
#include "servers/ge-ethernet/toolkit/tests/wire_text.h"

namespace qy::hct {
namespace {

using testing::RawPeer;

// Drives TcpDriverEntry as the link layer would, with a RawPeer at the other end. A test usually
// calls Connected to get a handle, lets the peer write or read raw bytes, and then checks the
// driver's result, the error record and the event from Poll. The driver's state is global, so it
// is reset both before and after each test.
class GeTransport : public ::testing::Test {
protected:
    void SetUp() override { TcpDriverReset(); }
    void TearDown() override {
        // One test lowers the send time-out to 100; this puts it back for the tests that follow.
        TcpSetSendTimeout(5000);
        TcpDriverReset();
    }

    // Starts a connect to address; the driver's handle, or 0 when the connect failed at once.
    static int StartConnect(std::array<BYTE, 4> address) {
        // The address takes the first four bytes of the record; the rest stays zero.
        AddressRecord record{};
        std::copy(address.begin(), address.end(), record.begin());
        WORD handle = 0;
        return TcpDriverEntry(kCmdConnect, 0, &record, &handle) == kDriverOk ? handle : 0;
    }

    static WORD Poll(int handle, WORD* state = nullptr) {
        WORD s = 0;
        // The driver answers a poll twice over: the event is the return value, and the
        // connection's state goes through the last argument.
        const auto event = static_cast<WORD>(TcpDriverEntry(kCmdPoll, handle, nullptr, &s));
        if (state) *state = s;
        return event;
    }

    static ErrorRecord Error(int handle) {
        ErrorRecord error;
        TcpDriverEntry(kCmdGetError, handle, nullptr, &error);
        return error;
    }

    // A connection to peer that the driver sees up.
    static int Connected(RawPeer& peer, std::array<BYTE, 4> address) {
        // The order matters: the connect is started first, the peer accepts it, and TcpPoll lets
        // it finish before Poll asks for the event. The checks are EXPECT because a fatal
        // assertion cannot be used in a function that returns a value.
        const int handle = StartConnect(address);
        EXPECT_NE(handle, 0);
        EXPECT_TRUE(peer.Accept());
        TcpPoll(handle, 5000, true);
        EXPECT_EQ(Poll(handle), kEventUp);
        return handle;
    }

    static LONG Receive(int handle, MessageRecord& message) {
        // Waits for bytes first, so that a receive command does not fail merely because the peer's
        // write is still on its way.
        TcpWaitReadable(handle, 5000);
        return TcpDriverEntry(kCmdReceive, handle, &message, nullptr);
    }
};

TEST_F(GeTransport, RefusedConnectIsReportedWithItsErrorNotTakenForAConnection) {
    // Nobody listens here: the socket still turns writable when the connect ends, so only SO_ERROR tells.
    const int handle = StartConnect({127, 33, 2, 201});
    // A connect to a loopback address may fail at once or only later. In the first case there is
    // no handle and the error is read under handle 0; in the second the failure arrives as an
    // event on the handle.
    if (handle == 0) {
        const ErrorRecord error = Error(0);
        EXPECT_EQ(error.errorClass, 6);
        EXPECT_EQ(error.code, WSAECONNREFUSED);
        return;
    }
    TcpPoll(handle, 5000, true);
    WORD state = 99;
    EXPECT_EQ(Poll(handle, &state), kEventLost);
    EXPECT_EQ(state, kConnFree);
    // The error can still be read under the handle after the connection's state has gone back to
    // free.
    const ErrorRecord error = Error(handle);
    EXPECT_EQ(error.errorClass, 6);
    EXPECT_EQ(error.code, WSAECONNREFUSED);
}

TEST_F(GeTransport, HeaderInTwoSegmentsAndDataInTwoPiecesAreAssembledInOrder) {
    RawPeer peer("127.33.2.202");
    const int handle = Connected(peer, {127, 33, 2, 202});
    std::vector<BYTE> header(56);
    // Gives the bytes distinct values from 1 to 56, so a byte lost or moved where the two segments
    // join would show. The type and the length are set afterwards.
    for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<BYTE>(i + 1);
    header[0] = 3;
    // The data length takes bytes 4 to 7, low byte first: 100, 0, 0, 0.
    header[4] = 100;
    header[5] = header[6] = header[7] = 0;

    peer.Write({header.begin(), header.begin() + 20});
    MessageRecord message;
    std::vector<BYTE> data(200, 0xEE);
    message.data = data.data();
    message.capacity = static_cast<DWORD>(data.size());
    EXPECT_EQ(Receive(handle, message), kDriverFailed);
    EXPECT_EQ(Error(handle).code, kCodeNoHeaderYet);  // not a failure: the rest is awaited

    peer.Write({header.begin() + 20, header.end()});
    // The completed header is delivered by a call of its own. The flag says more because the 100
    // announced data bytes are still to come.
    ASSERT_EQ(Receive(handle, message), kDriverOk);
    EXPECT_EQ(std::vector<BYTE>(message.header.begin(), message.header.end()), header);
    EXPECT_EQ(message.flag, kFlagMore);

    std::vector<BYTE> payload(100);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(200 - i);
    peer.Write({payload.begin(), payload.begin() + 60});
    ASSERT_EQ(Receive(handle, message), kDriverOk);
    EXPECT_EQ(message.length, 60u);
    EXPECT_EQ(message.flag, kFlagMore);
    // The driver writes each piece at the start of the buffer it is given, so the caller moves the
    // pointer on by the 60 bytes already delivered.
    message.data = data.data() + 60;
    peer.Write({payload.begin() + 60, payload.end()});
    ASSERT_EQ(Receive(handle, message), kDriverOk);
    EXPECT_EQ(message.length, 40u);
    // 60 + 40 reaches the announced 100, so the message is whole and the connection goes back to
    // idle.
    EXPECT_EQ(message.flag, kFlagWhole);
    EXPECT_EQ(std::vector<BYTE>(data.begin(), data.begin() + 100), payload);
    // The first byte after the message still has its fill value, so nothing was written past the
    // data.
    EXPECT_EQ(data[100], 0xEE);
    WORD state = 0;
    Poll(handle, &state);
    EXPECT_EQ(state, kConnIdle);
}

TEST_F(GeTransport, DataNeverLandsPastTheReceiversRoom) {
    RawPeer peer("127.33.2.203");
    const int handle = Connected(peer, {127, 33, 2, 203});
    std::vector<BYTE> header(56, 0);
    header[0] = 3;
    header[4] = 30;
    peer.Write(header);
    peer.Write(std::vector<BYTE>(30, 0x11));
    MessageRecord message;
    ASSERT_EQ(Receive(handle, message), kDriverOk);
    // Four bytes longer than the capacity given to the driver, so that a write past the limit
    // lands in the buffer and can be seen at room[8].
    std::vector<BYTE> room(12, 0);
    std::size_t total = 0;
    // With 8 bytes at a time, 30 bytes take at least four calls, such as 8, 8, 8 and 6. TCP may
    // hand over less in one call, so only the upper limit and the total are checked.
    while (message.flag == kFlagMore) {
        message.data = room.data();
        message.capacity = 8;  // less than is waiting
        ASSERT_EQ(Receive(handle, message), kDriverOk);
        EXPECT_LE(message.length, 8u);
        total += message.length;
    }
    EXPECT_EQ(total, 30u);
    EXPECT_EQ(room[8], 0);
}

TEST_F(GeTransport, MessageTypeFiveAndAbandonedDataCloseTheConnection) {
    for (bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned data" : "message type 5");
        // Each pass has an address of its own, so the second does not meet the connection or the
        // listening socket of the first.
        RawPeer peer(abandon ? "127.33.2.204" : "127.33.2.205");
        const int handle = Connected(peer, {127, 33, 2, static_cast<BYTE>(abandon ? 204 : 205)});
        std::vector<BYTE> header(56, 0);
        header[0] = abandon ? 3 : 5;
        header[4] = abandon ? 10 : 0;
        peer.Write(header);
        MessageRecord message;
        if (abandon) {
            ASSERT_EQ(Receive(handle, message), kDriverOk);
            // On a receive the flag is also an input: set to abandon while announced data is
            // outstanding, it tells the driver to give the message up. The header had to be
            // received first, since otherwise there would be nothing to abandon.
            message.flag = kFlagAbandon;
        }
        // The abandon acts at once: no more bytes are waited for.
        EXPECT_EQ(abandon ? TcpDriverEntry(kCmdReceive, handle, &message, nullptr) : Receive(handle, message),
                  kDriverFailed);
        const ErrorRecord error = Error(handle);
        // The two endings are told apart by their error: giving up the data reports class 3, code
        // 5, while type 5 from the peer reports class 0 and a lost connection.
        EXPECT_EQ(error.errorClass, abandon ? 3 : 0);
        EXPECT_EQ(error.code, abandon ? 5 : kCodeConnectionLost);
        EXPECT_EQ(Poll(handle), kEventLost);
        EXPECT_TRUE(peer.Read(1).empty());  // the peer sees the close
    }
}

// The driver writes the number into the caller's header as well as sending it, and the test
// compares the two. Message i gets i + 2 until 1000 is reached at i = 998; message 999 then gets
// 1, so 0 is not used in the wrap.
TEST_F(GeTransport, SequenceNumbersGoOnTheWireForRequestsOnlyAndWrapAfterOneThousand) {
    RawPeer peer("127.33.2.206");
    const int handle = Connected(peer, {127, 33, 2, 206});
    constexpr int kMessages = 1001;
    std::vector<BYTE> seen;
    std::thread reader([&] {
        for (int i = 0; i < kMessages; ++i) {
            const auto h = peer.Read(56);
            // A short read ends the thread early, and the size check after the join then fails.
            if (h.size() != 56) return;
            seen.push_back(h[2]);
            seen.push_back(h[3]);
        }
    });
    std::vector<WORD> handedBack;
    for (int i = 0; i < kMessages; ++i) {
        MessageRecord message;
        message.header[0] = i == 0 ? kMessageHello : kMessageRequest;
        ASSERT_EQ(TcpDriverEntry(kCmdSend, handle, &message, nullptr), kDriverOk);
        handedBack.push_back(GetWord(&message.header[kAtSequence]));
    }
    // The vector has no lock, so it may be read here only after the reader has ended.
    reader.join();
    ASSERT_EQ(seen.size(), 2u * kMessages);
    EXPECT_EQ(handedBack[0], 2);  // a fresh connection's first message, the hello
    // The hello uses up number 2, as the caller's header shows, but goes out with 0 in its place;
    // the first request carries 3 in both.
    EXPECT_EQ(GetWord(&seen[0]), 0);
    EXPECT_EQ(handedBack[1], 3);
    EXPECT_EQ(GetWord(&seen[2]), 3);
    EXPECT_EQ(handedBack[998], 1000);
    EXPECT_EQ(handedBack[999], 1);
    EXPECT_EQ(GetWord(&seen[2 * 999]), 1);
}

TEST_F(GeTransport, FullSendBufferIsWaitedOutAndAPeerThatNeverReadsEndsTheConnection) {
    // Far more than the peer's small receive buffer and the sender's buffer hold together.
    std::vector<BYTE> data(8 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
    // Builds a fresh record for each send. The record only points at data, which therefore has to
    // outlive the send.
    auto message = [&] {
        MessageRecord m;
        m.header[0] = kMessageRequest;
        // The length in the header has to agree with the bytes attached, because the receiving
        // side learns from it how much data follows.
        PutDword(&m.header[kAtDataLength], static_cast<DWORD>(data.size()));
        m.data = data.data();
        m.length = static_cast<DWORD>(data.size());
        return m;
    };
    {
        SCOPED_TRACE("a peer that reads");
        RawPeer peer("127.33.2.207", 4096);
        const int handle = Connected(peer, {127, 33, 2, 207});
        std::vector<BYTE> received;
        // Has to run before the send starts: the message does not fit the buffers, so the send can
        // finish only while somebody is reading.
        std::thread reader([&] { received = peer.Read(56 + data.size()); });
        MessageRecord m = message();
        EXPECT_EQ(TcpDriverEntry(kCmdSend, handle, &m, nullptr), kDriverOk);
        reader.join();
        ASSERT_EQ(received.size(), 56 + data.size());
        // The first 56 bytes received are the header, so the data is compared from there on.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), received.begin() + 56));
    }
    {
        SCOPED_TRACE("a peer that never reads");
        // Shortens the wait for room in the send buffer, so the send to the silent peer gives up
        // soon.
        TcpSetSendTimeout(100);
        RawPeer peer("127.33.2.208", 4096);
        const int handle = Connected(peer, {127, 33, 2, 208});
        MessageRecord m = message();
        EXPECT_EQ(TcpDriverEntry(kCmdSend, handle, &m, nullptr), kDriverFailed);
        EXPECT_EQ(Error(handle).code, kCodeConnectionLost);
        // Part of the message may already have gone out, so the stream cannot be used for another
        // one and the connection is ended.
        EXPECT_EQ(Poll(handle), kEventLost);
    }
}

TEST_F(GeTransport, CommandsOutOfTurnAreRefusedWithTheirCodes) {
    RawPeer peer("127.33.2.209");
    const int handle = Connected(peer, {127, 33, 2, 209});
    struct Case {
        const char* name;
        BYTE type;
        BYTE flag;
        WORD errorClass;
        WORD code;
    };
    // The rows share one connection: a refused send leaves the handle usable, and the next row
    // gets its own error, not the one before.
    const Case cases[] = {
        {"message type 4", 4, kFlagWhole, 3, 5},
        {"message type 6", 6, kFlagWhole, 3, 4},
        {"unknown flag", 2, 7, 3, 3},
        {"abandon with nothing in pieces", 2, kFlagAbandon, 8, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecord m;
        m.header[0] = c.type;
        m.flag = c.flag;
        EXPECT_EQ(TcpDriverEntry(kCmdSend, handle, &m, nullptr), kDriverFailed);
        const ErrorRecord error = Error(handle);
        EXPECT_EQ(error.errorClass, c.errorClass);
        EXPECT_EQ(error.code, c.code);
    }
    MessageRecord idle;
    idle.flag = kFlagAbandon;
    // No message is being received on this connection, so there is nothing to abandon, and the
    // receive side has its own code for that.
    EXPECT_EQ(TcpDriverEntry(kCmdReceive, handle, &idle, nullptr), kDriverFailed);
    EXPECT_EQ(Error(handle).code, 53);
    // 11 is not among the driver's commands; the refusal is recorded under the handle like the
    // others.
    EXPECT_EQ(TcpDriverEntry(11, handle, nullptr, nullptr), kDriverFailed);
    EXPECT_EQ(Error(handle).code, 1);
    // StartConnect passes handle 0 for a new connection; here the command gets a handle that is
    // already in use, and no address record.
    EXPECT_EQ(TcpDriverEntry(kCmdConnect, handle, nullptr, nullptr), kDriverFailed);
}

}  // namespace
}  // namespace qy::hct
