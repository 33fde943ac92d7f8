#pragma once
// The operating system's socket calls, as the Winsock layer (winsock.cpp) uses them, kept in their own file
// so that the C library's socket headers and the Winsock names never meet in one translation unit. Every
// call that fails returns -1 and sets *error to the Winsock error number.
#include <cstddef>
#include <cstdint>

namespace qy::sockets {

int OpenStream(int* error);
int SetNonBlocking(int fd, bool on, int* error);
// address and port in network byte order.
int ConnectIPv4(int fd, std::uint32_t address, std::uint16_t port, int* error);
long Send(int fd, const void* data, std::size_t length, int* error);
struct Piece {
    const void* data;
    std::size_t length;
};
// The pieces in order, through one system call.
long SendGathered(int fd, const Piece* pieces, std::size_t count, int* error);
int SetNoDelay(int fd, bool on, int* error);
long Receive(int fd, void* data, std::size_t length, int* error);
// The socket's pending error as a Winsock number (0 when none), cleared by the call.
int TakePendingError(int fd, int* pending, int* error);
int Close(int fd, int* error);

struct Readiness {
    int fd;
    bool wantRead, wantWrite, wantExcept;
    bool readable, writable, excepted;
};
// Waits up to timeoutMs (negative: for ever) for one of entries to be ready; the count of ready entries.
int Wait(Readiness* entries, std::size_t count, long timeoutMs, int* error);

}  // namespace qy::sockets
