#pragma once
// The Winsock calls the Ethernet toolkit makes, over the operating system's sockets: stream sockets to an
// IPv4 address, non-blocking mode, TCP_NODELAY, select, the gathered send of Winsock 2 (WSASend, without
// overlapped I/O), and the Winsock error numbers (WSAGetLastError, per thread).
// The names live in qy::winsock because the C library already declares fd_set, timeval and the BSD calls at
// global scope; the FD_ macros are the functions FdZero, FdSet and FdIsSet. Error numbers are global.
// Thread-safe: the start-up count is atomic and each call works on its own socket.
#include <cstdint>

#include "platform/win32/types.h"

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;

namespace qy::winsock {

using SOCKET = std::uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_ERROR = 0x1007;
constexpr int TCP_NODELAY = 0x0001;  // level IPPROTO_TCP
constexpr long FIONBIO = static_cast<long>(0x8004667Eu);
constexpr int kFdSetSize = 64;  // FD_SETSIZE of Winsock (the C library owns that name)

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

struct in_addr {
    ULONG s_addr;  // network byte order
};

struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    SHORT sin_family;
    USHORT sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

struct fd_set {
    UINT fd_count;
    SOCKET fd_array[kFdSetSize];
};

// One piece of a gathered send.
struct WSABUF {
    ULONG len;
    char* buf;
};

struct timeval {
    LONG tv_sec;
    LONG tv_usec;
};

void FdZero(fd_set* set);
void FdSet(SOCKET s, fd_set* set);  // no effect once the set holds kFdSetSize sockets
bool FdIsSet(SOCKET s, const fd_set* set);

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }
constexpr USHORT htons(USHORT value) { return static_cast<USHORT>((value >> 8) | (value << 8)); }

// Every other call fails with WSANOTINITIALISED until WSAStartup has succeeded more often than WSACleanup.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

SOCKET socket(int af, int type, int protocol);
int ioctlsocket(SOCKET s, long command, ULONG* argument);
// A non-blocking connect that cannot finish at once fails with WSAEWOULDBLOCK; select reports the socket
// writable when it has finished, successfully or not (SO_ERROR then says which).
int connect(SOCKET s, const sockaddr* name, int nameLength);
int send(SOCKET s, const char* buffer, int length, int flags);
// The Winsock 2 gathered send, without overlapped I/O (overlapped and completion must be null): the pieces
// go out in order through one system call, so what fits in the socket's buffer leaves as one stream
// write. *sent receives the bytes taken, which may be fewer than the pieces hold on a non-blocking socket.
int WSASend(SOCKET s, const WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, void* overlapped,
            void* completion);
int recv(SOCKET s, char* buffer, int length, int flags);  // 0 when the peer has closed
// The sets are rewritten to the ready sockets; the result counts them (0 on time-out). timeout nullptr waits
// for ever.
int select(int ignored, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout);
int getsockopt(SOCKET s, int level, int option, char* value, int* length);
// Only IPPROTO_TCP's TCP_NODELAY (an int or a BOOL, non-zero: on); anything else fails with WSAENOPROTOOPT.
int setsockopt(SOCKET s, int level, int option, const char* value, int length);
int closesocket(SOCKET s);

}  // namespace qy::winsock
