/*
 * Carries Winsock-style calls over to the sockets:: helpers: a call checks its arguments, converts
 * the SOCKET to a descriptor, runs a helper and turns the outcome into a Winsock return value. A
 * process-wide start-up count gates the socket calls, so WSAStartup has to succeed before them.
 * When a socket call fails, its error number goes into a per-thread slot that WSAGetLastError
 * reads. Success does not clear that slot, so its value means something only right after a call
 * that reported failure.
 */
#include "platform/win32/winsock.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/win32/socket_calls.h"

namespace qy::winsock {

namespace {

std::atomic<int> g_startups{0};
thread_local int t_lastError = 0;

// Stores the error and yields SOCKET_ERROR, so a failing call can do both in one return statement.
// Calls that return a SOCKET or a bool set t_lastError themselves.
int Failed(int error) {
    t_lastError = error;
    return SOCKET_ERROR;
}

bool Started() {
    if (g_startups.load() > 0) return true;
    t_lastError = WSANOTINITIALISED;
    return false;
}

// Our sockets are the system's descriptors; anything else is not a socket.
bool ToFd(SOCKET s, int* fd) {
    // The upper bound keeps the cast below from cutting a wide SOCKET down to a number that
    // happens to be some other open descriptor.
    if (s == INVALID_SOCKET || s > static_cast<SOCKET>(std::numeric_limits<int>::max())) {
        t_lastError = WSAENOTSOCK;
        return false;
    }
    *fd = static_cast<int>(s);
    return true;
}

}  // namespace

void FdZero(fd_set* set) { set->fd_count = 0; }

void FdSet(SOCKET s, fd_set* set) {
    // A socket already present is not added twice, so fd_count stays a count of distinct sockets,
    // which select relies on for its result.
    for (UINT i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s) return;
    }
    if (set->fd_count < kFdSetSize) set->fd_array[set->fd_count++] = s;
}

bool FdIsSet(SOCKET s, const fd_set* set) {
    // Callers can write fd_count directly, so the second bound keeps the scan inside fd_array.
    for (UINT i = 0; i < set->fd_count && i < kFdSetSize; ++i) {
        if (set->fd_array[i] == s) return true;
    }
    return false;
}

int WSAStartup(WORD versionRequested, WSADATA* data) {
    // Version 1.1 and later are served by the one implementation; 1.0 and 0.x are not.
    const BYTE major = versionRequested & 0xFF;
    const BYTE minor = versionRequested >> 8;
    // The major number is in the low byte: 0x0101 is 1.1 and passes, 0x0002 is 2.0 and passes,
    // 0x0001 is 1.0 and is refused. The error is returned directly and t_lastError stays as it
    // was.
    if (major == 0 || (major == 1 && minor == 0)) return WSAVERNOTSUPPORTED;
    if (data == nullptr) return WSAEFAULT;
    // Zeroing first also terminates both strings, since the strncpy calls below stop one byte
    // short of each array.
    std::memset(data, 0, sizeof *data);
    data->wVersion = MAKEWORD(1, 1);
    data->wHighVersion = MAKEWORD(2, 2);
    std::strncpy(data->szDescription, "Sockets over the system's TCP/IP", sizeof data->szDescription - 1);
    std::strncpy(data->szSystemStatus, "Running", sizeof data->szSystemStatus - 1);
    data->iMaxSockets = 1024;
    // Counted only after every check has passed, so a refused start-up needs no matching
    // WSACleanup.
    ++g_startups;
    return 0;
}

int WSACleanup() {
    int count = g_startups.load();
    // A plain decrement could take the count below zero when cleanups race. A failed exchange
    // reloads count and tries again; after a successful one count still holds the old value, so
    // going from 1 to 0 passes the check below.
    while (count > 0 && !g_startups.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) return Failed(WSANOTINITIALISED);
    return 0;
}

int WSAGetLastError() { return t_lastError; }

SOCKET socket(int af, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    if (af != AF_INET || type != SOCK_STREAM || (protocol != 0 && protocol != IPPROTO_TCP)) {
        t_lastError = WSAEAFNOSUPPORT;
        return INVALID_SOCKET;
    }
    int error = 0;
    const int fd = sockets::OpenStream(&error);
    if (fd < 0) {
        t_lastError = error;
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(fd);
}

int ioctlsocket(SOCKET s, long command, ULONG* argument) {
    int fd = 0;
    if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
    if (command != FIONBIO || argument == nullptr) return Failed(WSAEINVAL);
    int error = 0;
    return sockets::SetNonBlocking(fd, *argument != 0, &error) < 0 ? Failed(error) : 0;
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    int fd = 0;
    if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
    if (name == nullptr || nameLength < static_cast<int>(sizeof(sockaddr_in))) return Failed(WSAEFAULT);
    // Copied rather than cast, because the caller's buffer need not be aligned for sockaddr_in.
    // Address and port stay in network byte order all the way to the helper.
    sockaddr_in to;
    std::memcpy(&to, name, sizeof to);
    if (to.sin_family != AF_INET) return Failed(WSAEAFNOSUPPORT);
    int error = 0;
    return sockets::ConnectIPv4(fd, to.sin_addr.s_addr, to.sin_port, &error) < 0 ? Failed(error) : 0;
}

int send(SOCKET s, const char* buffer, int length, int /*flags*/) {
    int fd = 0;
    if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
    // A negative length would become a huge size_t in the cast below. A null buffer is accepted
    // only with length 0.
    if (length < 0 || (buffer == nullptr && length > 0)) return Failed(WSAEFAULT);
    int error = 0;
    const long n = sockets::Send(fd, buffer, static_cast<std::size_t>(length), &error);
    return n < 0 ? Failed(error) : static_cast<int>(n);
}

int WSASend(SOCKET s, const WSABUF* buffers, DWORD count, DWORD* sent, DWORD /*flags*/, void* overlapped,
            void* completion) {
    int fd = 0;
    if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
    if (overlapped != nullptr || completion != nullptr) return Failed(WSAEINVAL);
    if (sent == nullptr || (buffers == nullptr && count > 0)) return Failed(WSAEFAULT);
    std::vector<sockets::Piece> pieces;
    pieces.reserve(count);
    // All pieces are checked before anything is sent, so a bad one fails the call with no bytes
    // gone out and *sent untouched.
    for (DWORD i = 0; i < count; ++i) {
        if (buffers[i].buf == nullptr && buffers[i].len > 0) return Failed(WSAEFAULT);
        pieces.push_back(sockets::Piece{buffers[i].buf, buffers[i].len});
    }
    int error = 0;
    const long n = sockets::SendGathered(fd, pieces.data(), pieces.size(), &error);
    if (n < 0) return Failed(error);
    *sent = static_cast<DWORD>(n);
    return 0;
}

int recv(SOCKET s, char* buffer, int length, int /*flags*/) {
    int fd = 0;
    if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
    if (length < 0 || (buffer == nullptr && length > 0)) return Failed(WSAEFAULT);
    int error = 0;
    const long n = sockets::Receive(fd, buffer, static_cast<std::size_t>(length), &error);
    return n < 0 ? Failed(error) : static_cast<int>(n);
}

int select(int /*ignored*/, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout) {
    if (!Started()) return SOCKET_ERROR;
    std::vector<sockets::Readiness> entries;
    // Merges a set into entries with one entry per descriptor: a socket in both readSet and
    // writeSet gets a single entry with two want flags. The linear search stays short because each
    // set holds at most 64 sockets.
    auto add = [&](fd_set* set, bool sockets::Readiness::*want) {
        if (set == nullptr) return true;
        for (UINT i = 0; i < set->fd_count && i < kFdSetSize; ++i) {
            int fd = 0;
            if (!ToFd(set->fd_array[i], &fd)) return false;
            auto it = entries.begin();
            while (it != entries.end() && it->fd != fd) ++it;
            if (it == entries.end()) it = entries.insert(entries.end(), sockets::Readiness{fd, false, false, false, false, false, false});
            (*it).*want = true;
        }
        return true;
    };
    if (!add(readSet, &sockets::Readiness::wantRead) || !add(writeSet, &sockets::Readiness::wantWrite) ||
        !add(exceptSet, &sockets::Readiness::wantExcept)) {
        return SOCKET_ERROR;
    }
    // With no sockets to watch the call fails instead of serving as a sleep.
    if (entries.empty()) return Failed(WSAEINVAL);
    long waitMs = -1;
    if (timeout != nullptr) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return Failed(WSAEINVAL);
        // Microseconds round up, so a short wait does not turn into a poll: 2 s and 1500 us give
        // 2000 + 2499 / 1000 = 2002 ms, and 1 us gives 1 ms. Only a zero timeout gives 0.
        waitMs = static_cast<long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    }
    int error = 0;
    const int ready = sockets::Wait(entries.data(), entries.size(), waitMs, &error);
    if (ready < 0) return Failed(error);
    // Builds the ready set aside and assigns it at the end, because the loop still reads the
    // original. Errors return before this point and leave the caller's sets unchanged; a time-out
    // empties them.
    auto keep = [&](fd_set* set, bool sockets::Readiness::*got) {
        if (set == nullptr) return;
        fd_set result{};
        for (UINT i = 0; i < set->fd_count && i < kFdSetSize; ++i) {
            for (const auto& e : entries) {
                if (static_cast<SOCKET>(e.fd) == set->fd_array[i] && e.*got) FdSet(set->fd_array[i], &result);
            }
        }
        *set = result;
    };
    keep(readSet, &sockets::Readiness::readable);
    keep(writeSet, &sockets::Readiness::writable);
    keep(exceptSet, &sockets::Readiness::excepted);
    int count = 0;
    // A socket that is ready in two sets counts twice, so the sum can exceed the number of
    // descriptors waited on.
    for (fd_set* set : {readSet, writeSet, exceptSet}) count += set ? static_cast<int>(set->fd_count) : 0;
    return count;
}

int getsockopt(SOCKET s, int level, int option, char* value, int* length) {
    int fd = 0;
    if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
    if (level != SOL_SOCKET || option != SO_ERROR) return Failed(WSAEINVAL);
    if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int))) return Failed(WSAEFAULT);
    int error = 0;
    int pending = 0;
    // Two errors are kept apart: pending is the socket's own and goes to the caller as the option
    // value, while error means the query itself failed.
    if (sockets::TakePendingError(fd, &pending, &error) < 0) return Failed(error);
    std::memcpy(value, &pending, sizeof pending);
    *length = sizeof pending;
    return 0;
}

int setsockopt(SOCKET s, int level, int option, const char* value, int length) {
    int fd = 0;
    if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
    if (level != IPPROTO_TCP || option != TCP_NODELAY) return Failed(WSAENOPROTOOPT);
    if (value == nullptr || length < 1) return Failed(WSAEFAULT);
    // Winsock takes a BOOL (4 bytes) or a single byte for this option.
    int on = 0;
    // Lengths 1 to 3 use the first byte only; from 4 up the whole int is copied, which also avoids
    // an unaligned read.
    if (length >= static_cast<int>(sizeof on)) {
        std::memcpy(&on, value, sizeof on);
    } else {
        on = static_cast<unsigned char>(value[0]);
    }
    int error = 0;
    return sockets::SetNoDelay(fd, on != 0, &error) < 0 ? Failed(error) : 0;
}

int closesocket(SOCKET s) {
    int fd = 0;
    if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
    int error = 0;
    return sockets::Close(fd, &error) < 0 ? Failed(error) : 0;
}

}  // namespace qy::winsock
