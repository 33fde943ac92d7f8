/*
 * Wraps IPv4 TCP sockets so that waiting on a peer happens in one place: sends and receives are
 * tried first, and only when the kernel says they would block does Await poll the descriptor,
 * together with an optional stop descriptor. Listen and Connect hand out non-blocking descriptors,
 * which this scheme relies on, since a blocking one could sleep in send or recv past the deadline.
 * Listener setup reports failure by exception, the data calls by return value. The stop descriptor
 * is polled but not read, so one signal stays visible to later waits.
 */
#include "servers/ge-ethernet/tests/ge_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

namespace ge_test {
namespace {

sockaddr_in Endpoint(const std::string& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        throw std::system_error(EINVAL, std::generic_category(), "not an IPv4 address: " + address);
    }
    return a;
}

void MakeNonBlocking(int fd) {
    // The present flags are read first so that setting O_NONBLOCK keeps the others.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "fcntl");
    }
}

// Waits until fd is ready for `events`: 1 ready, 0 deadline passed, -1 stopped or failed.
int Await(int fd, short events, Deadline until, int stopFd) {
    for (;;) {
        pollfd p[2]{{fd, events, 0}, {stopFd, POLLIN, 0}};
        // The timeout is worked out again from the absolute deadline on each pass, so a retry
        // after EINTR does not start the full wait anew.
        const int rc = ::poll(p, stopFd >= 0 ? 2 : 1, serialkit::PollTimeout(until));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return -1;
        if (rc == 0) return 0;
        // Stop is tested before fd, so it wins when both are ready at once. Errors and hang-ups on
        // fd count as ready; the caller's next socket call tells what happened.
        if (stopFd >= 0 && (p[1].revents & POLLIN)) return -1;
        return 1;
    }
}

}  // namespace

serialkit::UniqueFd Listen(const std::string& address, std::uint16_t port) {
    serialkit::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // From here on a throw still closes the socket, because fd owns it.
    const sockaddr_in a = Endpoint(address, port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        throw std::system_error(errno, std::generic_category(), "bind " + address + ":" + std::to_string(port));
    }
    if (::listen(fd.get(), 64) != 0) throw std::system_error(errno, std::generic_category(), "listen");
    MakeNonBlocking(fd.get());
    return fd;
}

serialkit::UniqueFd ListenOnFreeLoopback(std::uint16_t port, std::string& address) {
    constexpr std::uint32_t kBase = 0x7F400000;  // 127.64.0.0
    constexpr std::uint32_t kSpan = 0x00400000;  // /10
    constexpr std::uint32_t kTries = 4096;
    // Processes that run side by side start far apart; within a process each simulator takes the next.
    static std::atomic<std::uint32_t> next{static_cast<std::uint32_t>(::getpid()) * 2654435761u};
    for (std::uint32_t i = 0; i < kTries; ++i) {
        // The counter may wrap freely: kSpan is a power of two, so the remainder runs on without a
        // jump. A counter of 0x00400005 leaves 5 and gives 0x7F400005, which is 127.64.0.5.
        const std::uint32_t host = kBase + (next.fetch_add(1) % kSpan);
        in_addr a{};
        a.s_addr = htonl(host);
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &a, text, sizeof text);
        try {
            serialkit::UniqueFd fd = Listen(text, port);
            address = text;
            return fd;
        } catch (const std::system_error& e) {
            // Only a taken address is worth another try; other errors go straight to the caller.
            // `address` is written after a successful Listen, so it stays as it was when this
            // function throws.
            if (e.code().value() != EADDRINUSE) throw;
        }
    }
    throw std::system_error(EADDRINUSE, std::generic_category(), "no free loopback address");
}

// Tells which port the kernel chose when the socket was bound to port 0.
std::uint16_t LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        throw std::system_error(errno, std::generic_category(), "getsockname");
    }
    return ntohs(a.sin_port);
}

serialkit::UniqueFd Connect(const std::string& address, std::uint16_t port, Milliseconds limit) {
    serialkit::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return fd;
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Text that is not an IPv4 address throws here, unlike a failed connect, which yields an
    // invalid descriptor.
    const sockaddr_in a = Endpoint(address, port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (errno != EINPROGRESS) return serialkit::UniqueFd{};
        if (Await(fd.get(), POLLOUT, std::chrono::steady_clock::now() + limit, -1) != 1) return serialkit::UniqueFd{};
        int error = 0;
        socklen_t size = sizeof error;
        // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return serialkit::UniqueFd{};
    }
    return fd;
}

bool SendAll(int fd, std::span<const std::uint8_t> bytes, Deadline until, int stopFd) {
    std::size_t done = 0;
    // A send may take just part of the bytes, so `done` marks where the next one starts. The
    // deadline and stopFd are looked at only when the socket would block; an empty span succeeds
    // without touching it.
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        } else if (Await(fd, POLLOUT, until, stopFd) != 1) {
            return false;
        }
    }
    return true;
}

bool AwaitReadable(int fd, Deadline until, int stopFd) { return Await(fd, POLLIN, until, stopFd) == 1; }

std::size_t Waiting(int fd, std::size_t limit) {
    std::vector<std::uint8_t> scratch(limit);
    for (;;) {
        // MSG_PEEK leaves the bytes for the next read, and MSG_DONTWAIT keeps even a blocking
        // descriptor from sleeping. A closed peer, an error and an empty queue all come out as 0.
        const ssize_t n = ::recv(fd, scratch.data(), scratch.size(), MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

ReadEnd ReadExact(int fd, std::span<std::uint8_t> bytes, std::size_t& got, Deadline until, int stopFd) {
    got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::recv(fd, bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        // The loop condition keeps the requested length above zero, so 0 can only mean that the
        // peer ended its stream. Other errors, such as a reset, are also reported as Closed.
        if (n == 0) return ReadEnd::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return ReadEnd::Closed;
        const int ready = Await(fd, POLLIN, until, stopFd);
        if (ready == 0) return ReadEnd::TimedOut;
        if (ready < 0) return ReadEnd::Stopped;
    }
    return ReadEnd::Whole;
}

}  // namespace ge_test
