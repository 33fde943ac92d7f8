/*
 * Plays the server side of a single TCP connection for a test, on plain POSIX sockets. The
 * constructor already listens, so the port is known before the tested side connects; Accept must
 * succeed before AwaitBytes or Receive is called, as both work on the accepted connection. The
 * object owns both descriptors and closes them when destroyed.
 */
#include "platform/tests/winsock_peer/winsock_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qy::winsock_test {

Peer::Peer(std::uint32_t address) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(address);
    socklen_t size = sizeof at;
    // The port in at is still zero, which lets bind choose a free one; getsockname then writes the
    // choice back into at.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        // Saved because close may change errno. The destructor does not run when a constructor
        // throws, so the listener is closed here.
        const int error = errno;
        ::close(listener_);
        throw std::system_error(error, std::generic_category(), "listen");
    }
    port_ = ntohs(at.sin_port);
}

Peer::~Peer() {
    if (connection_ >= 0) ::close(connection_);
    if (listener_ >= 0) ::close(listener_);
}

bool Peer::Accept(int waitMs) {
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, waitMs) != 1) return false;
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
}

bool Peer::AwaitBytes(int waitMs, std::size_t* waiting) {
    pollfd ready{connection_, POLLIN, 0};
    if (::poll(&ready, 1, waitMs) != 1) return false;
    char scratch[4096];
    // MSG_PEEK leaves the bytes queued for Receive. The count is capped at 4096, and a closed
    // connection gives 0.
    const ssize_t n = ::recv(connection_, scratch, sizeof scratch, MSG_PEEK | MSG_DONTWAIT);
    *waiting = n > 0 ? static_cast<std::size_t>(n) : 0;
    return true;
}

std::string Peer::Receive(std::size_t count, int waitMs) {
    std::string got;
    char chunk[4096];
    while (got.size() < count) {
        // Each pass waits up to waitMs anew.
        pollfd ready{connection_, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) != 1) break;
        // Never asks for more than is missing, so later bytes stay queued.
        const std::size_t want = count - got.size() < sizeof chunk ? count - got.size() : sizeof chunk;
        const ssize_t n = ::recv(connection_, chunk, want, 0);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

bool NoDelayOn(int fd) {
    int on = 0;
    socklen_t size = sizeof on;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size) == 0 && on != 0;
}

}  // namespace qy::winsock_test
