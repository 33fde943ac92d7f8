// The Winsock layer's contract on its own: start-up counting, the error numbers of the calls a toolkit makes
// before and after connecting, a refused non-blocking connect told apart by SO_ERROR, the socket sets, and a
// gathered send on a TCP_NODELAY socket as the peer receives it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/tests/winsock_peer/winsock_peer.h"
#include "platform/win32/winsock.h"

namespace ws = qy::winsock;

namespace {

// Gives each test one successful start-up and checks that exactly one clean-up answers it. The
// tests declared with plain TEST run without it, since they need the layer not started or do not
// use sockets.
class Winsock : public ::testing::Test {
protected:
    void SetUp() override {
        ws::WSADATA data;
        ASSERT_EQ(ws::WSAStartup(ws::MAKEWORD(1, 1), &data), 0);
        EXPECT_EQ(data.wVersion, ws::MAKEWORD(1, 1));
    }
    void TearDown() override { EXPECT_EQ(ws::WSACleanup(), 0); }

    static ws::sockaddr_in Loopback(BYTE last, USHORT port) {
        ws::sockaddr_in to{};
        to.sin_family = ws::AF_INET;
        to.sin_port = ws::htons(port);
        const BYTE address[4] = {127, 33, 3, last};
        std::memcpy(&to.sin_addr.s_addr, address, 4);
        return to;
    }
};

TEST(WinsockStartup, CallsBeforeStartupAndOldVersionsAreRefused) {
    EXPECT_EQ(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(ws::WSACleanup(), ws::SOCKET_ERROR);
    ws::WSADATA data;
    // WSAStartup hands its error back directly, not through WSAGetLastError. Neither refused call
    // counts as a start, so there is no clean-up to match.
    EXPECT_EQ(ws::WSAStartup(ws::MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(ws::WSAStartup(ws::MAKEWORD(1, 1), nullptr), WSAEFAULT);
}

TEST_F(Winsock, RefusedNonBlockingConnectTurnsWritableAndSoErrorSaysWhy) {
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_NE(s, ws::INVALID_SOCKET);
    ULONG on = 1;
    ASSERT_EQ(ws::ioctlsocket(s, ws::FIONBIO, &on), 0);
    const ws::sockaddr_in to = Loopback(1, 18245);  // nobody listens there
    const int connected = ws::connect(s, reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
    // A refusal on loopback may come at once or after the call has returned, so both outcomes are
    // accepted and each is asked for its error in its own way.
    if (connected != 0 && ws::WSAGetLastError() == WSAEWOULDBLOCK) {
        ws::fd_set writable;
        ws::FdZero(&writable);
        ws::FdSet(s, &writable);
        const ws::timeval wait{5, 0};
        // Writability only says that the attempt is over, not that it succeeded; SO_ERROR has to
        // tell which. The wait is limited to five seconds.
        ASSERT_EQ(ws::select(0, nullptr, &writable, nullptr, &wait), 1);
        EXPECT_TRUE(ws::FdIsSet(s, &writable));
        int error = 0;
        int size = sizeof error;
        ASSERT_EQ(ws::getsockopt(s, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<char*>(&error), &size), 0);
        EXPECT_EQ(error, WSAECONNREFUSED);
    } else {
        EXPECT_EQ(ws::WSAGetLastError(), WSAECONNREFUSED);
    }
    EXPECT_EQ(ws::closesocket(s), 0);
    // The handle is dead after the first close, so the second must fail and not close something
    // else.
    EXPECT_EQ(ws::closesocket(s), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(Winsock, ArgumentsOutsideTheSubsetAreRefusedWithTheirErrors) {
    EXPECT_EQ(ws::socket(23, ws::SOCK_STREAM, 0), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEAFNOSUPPORT);
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_NE(s, ws::INVALID_SOCKET);
    ULONG on = 1;
    EXPECT_EQ(ws::ioctlsocket(s, 42, &on), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(ws::connect(s, nullptr, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(ws::send(s, "x", 1, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAESHUTDOWN);
    const ws::timeval none{0, 0};
    // With no set at all the call is an error, not a way to sleep.
    EXPECT_EQ(ws::select(0, nullptr, nullptr, nullptr, &none), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEINVAL);
    // A socket that is neither connected nor connecting reads as nothing ready within the wait.
    ws::fd_set readable;
    ws::FdZero(&readable);
    ws::FdSet(s, &readable);
    EXPECT_GE(ws::select(0, &readable, nullptr, nullptr, &none), 0);
    EXPECT_EQ(ws::closesocket(s), 0);
}

// The pieces of one WSASend reach the peer in order, byte for byte, and all together: the peer finds them
// waiting on its socket the moment the first byte is there.
TEST_F(Winsock, AGatheredSendArrivesWholeOnANoDelaySocket) {
    qy::winsock_test::Peer peer(0x7F210302);  // 127.33.3.2
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_NE(s, ws::INVALID_SOCKET);
    const int on = 1;
    ASSERT_EQ(ws::setsockopt(s, ws::IPPROTO_TCP, ws::TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on), 0);
    // Asks the system itself whether the option took effect; this relies on the SOCKET value being
    // the descriptor.
    EXPECT_TRUE(qy::winsock_test::NoDelayOn(static_cast<int>(s)));
    const ws::sockaddr_in to = Loopback(2, peer.Port());
    // The socket is blocking, and the listening peer's queue completes the connection, so one
    // thread can connect first and accept afterwards.
    ASSERT_EQ(ws::connect(s, reinterpret_cast<const ws::sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(peer.Accept(5000));

    std::string header(56, '\0');
    // Bytes 0 to 55, all different and starting with a zero, so a swapped order or a cut at a zero
    // byte would show.
    for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<char>(i);
    std::string data = "twenty bytes of data";
    // The empty piece with a null pointer sits in the middle on purpose: it must add nothing and
    // must not stop the third piece. The total is 56 + 0 + 20 = 76 bytes.
    ws::WSABUF pieces[] = {{static_cast<ULONG>(header.size()), header.data()}, {0, nullptr},
                           {static_cast<ULONG>(data.size()), data.data()}};
    DWORD sent = 0;
    ASSERT_EQ(ws::WSASend(s, pieces, 3, &sent, 0, nullptr, nullptr), 0);
    EXPECT_EQ(sent, header.size() + data.size());
    std::size_t waiting = 0;
    ASSERT_TRUE(peer.AwaitBytes(5000, &waiting));
    // With TCP_NODELAY, pieces sent one by one could leave separately and the peer might find just
    // 56 bytes at first, so the pieces have to go out in one call.
    EXPECT_EQ(waiting, header.size() + data.size());
    EXPECT_EQ(peer.Receive(header.size() + data.size(), 5000), header + data);

    // What the subset does not serve is refused with its error.
    EXPECT_EQ(ws::setsockopt(s, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<const char*>(&on), sizeof on),
              ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAENOPROTOOPT);
    int overlapped = 0;
    // Overlapped sending is not served, so a non-null pointer is turned down instead of being
    // ignored.
    EXPECT_EQ(ws::WSASend(s, pieces, 1, &sent, 0, &overlapped, nullptr), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(ws::WSASend(s, pieces, 1, nullptr, 0, nullptr, nullptr), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(ws::closesocket(s), 0);
}

TEST(WinsockSets, HoldEachSocketOnceAndNoMoreThanTheirSize) {
    ws::fd_set set;
    ws::FdZero(&set);
    // Adds 3 to 102, each twice. The count must end at kFdSetSize, so repeats take no slot and
    // additions to a full set are dropped. With a size of 64, for example, 3 to 66 would be in and
    // 67 out.
    for (ws::SOCKET s = 3; s < 3 + 100; ++s) {
        ws::FdSet(s, &set);
        ws::FdSet(s, &set);
    }
    EXPECT_EQ(set.fd_count, static_cast<UINT>(ws::kFdSetSize));
    EXPECT_TRUE(ws::FdIsSet(3, &set));
    EXPECT_TRUE(ws::FdIsSet(3 + ws::kFdSetSize - 1, &set));
    EXPECT_FALSE(ws::FdIsSet(3 + ws::kFdSetSize, &set));
}

}  // namespace
