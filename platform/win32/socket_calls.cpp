/*
 * Puts the POSIX socket calls behind functions that report failure in Winsock's numbers. Each
 * wrapper makes its system call and, on a negative result, leaves through Fail, which translates
 * errno. No state is kept between calls except what the kernel holds for the descriptor. A
 * non-blocking connect spans several of them: SetNonBlocking, then ConnectIPv4, which reports
 * 10035 while the attempt goes on, then Wait for writability, then TakePendingError for the
 * outcome.
 */
#include "platform/win32/socket_calls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace qy::sockets {

namespace {

// Winsock numbers by errno; the numbers are Winsock's published ones.
int ToWinsock(int e) {
    switch (e) {
        case EINTR: return 10004;
        case EBADF: return 10038;  // WSAENOTSOCK: not a socket of ours
        case EACCES: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: case ENFILE: return 10024;
        case EAGAIN: return 10035;
        case EINPROGRESS: return 10035;  // a non-blocking connect under way reads as "would block" in Winsock
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EMSGSIZE: return 10040;
        case ENOPROTOOPT: return 10042;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ECONNABORTED: return 10053;
        case ECONNRESET: return 10054;
        case ENOBUFS: case ENOMEM: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case ESHUTDOWN: case EPIPE: return 10058;  // the socket can send no more (closed, or never connected)
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTUNREACH: return 10065;
        default: return 10022;
    }
}

// Must run straight after the failed call, since another library call in between could overwrite
// errno. Successful calls never come here, so they leave *error as it was.
int Fail(int* error) {
    *error = ToWinsock(errno);
    return -1;
}

}  // namespace

int OpenStream(int* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? Fail(error) : fd;
}

// Reads the flags first because F_SETFL replaces the whole set; only O_NONBLOCK changes.
int SetNonBlocking(int fd, bool on, int* error) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return Fail(error);
    if (::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) return Fail(error);
    return 0;
}

int ConnectIPv4(int fd, std::uint32_t address, std::uint16_t port, int* error) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = port;
    to.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) return Fail(error);
    return 0;
}

long Send(int fd, const void* data, std::size_t length, int* error) {
    // Without MSG_NOSIGNAL, writing to a connection that can no longer send would raise SIGPIPE,
    // which by default ends the process; here it comes back as EPIPE, hence 10058. The count may
    // be less than length, and the rest is left to the caller.
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    return n < 0 ? Fail(error) : static_cast<long>(n);
}

long SendGathered(int fd, const Piece* pieces, std::size_t count, int* error) {
    std::vector<iovec> vectors(count);
    for (std::size_t i = 0; i < count; ++i) {
        vectors[i].iov_base = const_cast<void*>(pieces[i].data);
        vectors[i].iov_len = pieces[i].length;
    }
    msghdr message{};
    message.msg_iov = vectors.data();
    message.msg_iovlen = vectors.size();
    // A short count can end inside a piece: 15 for pieces of 10 and 20 bytes means the first went
    // whole and 5 bytes of the second.
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    return n < 0 ? Fail(error) : static_cast<long>(n);
}

int SetNoDelay(int fd, bool on, int* error) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) < 0 ? Fail(error) : 0;
}

long Receive(int fd, void* data, std::size_t length, int* error) {
    // 0 for a non-zero length means the peer has finished sending; it is no failure.
    const ssize_t n = ::recv(fd, data, length, 0);
    return n < 0 ? Fail(error) : static_cast<long>(n);
}

int TakePendingError(int fd, int* pending, int* error) {
    int value = 0;
    socklen_t size = sizeof value;
    // The return value tells only whether the query worked: a refused connect gives 0 here with
    // *pending at 10061.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &size) < 0) return Fail(error);
    *pending = value == 0 ? 0 : ToWinsock(value);
    return 0;
}

int Close(int fd, int* error) { return ::close(fd) < 0 ? Fail(error) : 0; }

int Wait(Readiness* entries, std::size_t count, long timeoutMs, int* error) {
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        fds[i].fd = entries[i].fd;
        fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0) |
                                           (entries[i].wantExcept ? POLLPRI : 0));
    }
    using Clock = std::chrono::steady_clock;
    // Fixed once, so a signal does not restart the time-out: 500 ms interrupted after 200 waits
    // about 300 more.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int ready = 0;
    while (true) {
        // Rounded up, as poll takes whole milliseconds: 9.6 ms left becomes 10, where cutting to 9
        // would end the wait early.
        long wait = timeoutMs < 0 ? -1
                                  : static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(
                                                          deadline - Clock::now()).count());
        // Once the deadline has passed the remainder can be negative, which poll would take as no
        // limit.
        if (timeoutMs >= 0 && wait < 0) wait = 0;
        ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait));
        if (ready >= 0) break;
        if (errno != EINTR) return Fail(error);
    }
    int count_ready = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const short got = fds[i].revents;
        Readiness& e = entries[i];
        // A hang-up or an error is reported as readable (and writable when asked) so that the next call on
        // the socket fetches it, as Winsock's select does.
        e.readable = e.wantRead && (got & (POLLIN | POLLHUP | POLLERR));
        e.writable = e.wantWrite && (got & (POLLOUT | POLLHUP | POLLERR));
        e.excepted = e.wantExcept && (got & (POLLPRI | POLLERR));
        // An entry that is both readable and writable counts once.
        if (e.readable || e.writable || e.excepted) ++count_ready;
    }
    return count_ready;
}

}  // namespace qy::sockets
