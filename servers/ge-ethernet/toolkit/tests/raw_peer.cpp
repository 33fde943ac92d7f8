/*
 * Opens the listening socket on port 18245 in the constructor, and Accept takes a waiting client
 * from it. Write and Read use that accepted connection, so Accept has to return true before either
 * is called. Close drops the connection and leaves the listener open.
 */
#include "servers/ge-ethernet/toolkit/tests/raw_peer.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

#include "servers/ge-ethernet/tests/ge_socket.h"

namespace qy::hct::testing {

RawPeer::RawPeer(const std::string& address, int receiveBuffer) : listener_(ge_test::Listen(address, 18245)) {
    // Set before any connection arrives, so the accepted socket is made with it.
    if (receiveBuffer > 0) {
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
}

RawPeer::~RawPeer() = default;

bool RawPeer::Accept() {
    // A time-out (0) and a poll error (-1) both count as no connection.
    pollfd p{listener_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(ge_test::kGenerous.count())) != 1) return false;
    connection_ = serialkit::UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return connection_.get() >= 0;
}

void RawPeer::Write(const std::vector<std::uint8_t>& bytes) { ge_test::SendAll(connection_.get(), bytes); }

std::vector<std::uint8_t> RawPeer::Read(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    const auto end = ge_test::ReadExact(connection_.get(), bytes, got,
                                        std::chrono::steady_clock::now() + ge_test::kGenerous);
    // A short read is cut to the bytes that came, so the size tells the test how it ended.
    if (end != ge_test::ReadEnd::Whole) bytes.resize(got);
    return bytes;
}

void RawPeer::Close() { connection_.Reset(); }

}  // namespace qy::hct::testing
