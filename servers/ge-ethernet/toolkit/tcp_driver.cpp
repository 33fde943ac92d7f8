/*
 * Moves controller messages over non-blocking TCP sockets, one command per TcpDriverEntry call. A
 * connect claims a free record and starts the socket; a later poll learns how that ended and turns
 * kConnConnecting into kConnIdle. From idle, a send or receive may take several calls, with state,
 * toSend and toReceive holding how far the message has come. Failures go through Fail, which notes
 * the error, or Lose, which also closes the socket and leaves kEventLost for a poll to report.
 * Record 0 has no socket and takes errors that belong to no connection.
 */
#include "servers/ge-ethernet/toolkit/tcp_driver.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/win32/clock.h"
#include "platform/win32/winsock.h"

namespace qy::hct {

namespace ws = qy::winsock;

namespace {

constexpr int kConnections = 64;
// The number after 1000 is 1, so 0 stays free for the message types that go out without a sequence
// number.
constexpr WORD kLastSequence = 1000;

// One slot of the table. A slot can be claimed by a connect when state is kConnFree and socket is
// INVALID_SOCKET; CloseSocket restores both together.
struct Connection {
    ws::SOCKET socket = ws::INVALID_SOCKET;
    WORD index = 0;
    WORD state = kConnFree;
    WORD errorClass = 0;
    WORD errorCode = 0;
    WORD detail = 0;
    // SendMessage advances this before use, so the first message after the driver's start carries
    // 2.
    WORD sequence = 1;
    // Holds a single pending event: TcpPoll looks for no new one until kCmdPoll has handed this
    // one out and cleared it.
    WORD event = kEventNone;
    // Data bytes the header declared that have not gone out yet; SendPiece checks each further
    // piece against it.
    DWORD toSend = 0;
    // Data bytes the last header announced that are still unread. The next header starts right
    // after them, so ReceiveData must not read past this count.
    DWORD toReceive = 0;
    // The header being assembled while state is kConnReceivingHeader.
    Header partial{};
    // Bytes of partial already filled, 0 between headers. With 20 bytes in, the next read asks for
    // the remaining 36 of 56.
    std::size_t partialBytes = 0;
};

struct Driver {
    bool started = false;
    // The waiting time for one whole SendAll call, not for each of its writes.
    DWORD sendTimeoutMs = 5000;
    // One more than kConnections, because handles run from 1 to 64 and index 0 is the error
    // record.
    std::array<Connection, kConnections + 1> connections;

    // Runs at the head of every command and does its work on the first one. It overwrites the
    // socket fields without closing them, so TcpDriverReset has to close the sockets before it
    // clears started.
    void Start() {
        if (started) return;
        for (WORD i = 0; i <= kConnections; ++i) {
            connections[i] = Connection{};
            connections[i].index = i;
        }
        started = true;
    }
};

Driver g_driver;

// An out-of-range handle maps to record 0, so a command with a bad handle still has a record to
// leave its error in.
Connection& Current(int handle) {
    return handle >= 1 && handle <= kConnections ? g_driver.connections[handle] : g_driver.connections[0];
}

// Leaves the socket, state and counters alone, so the connection goes on as it was; use Lose when
// the stream cannot continue.
LONG Fail(Connection& c, WORD errorClass, WORD code) {
    c.errorClass = errorClass;
    c.errorCode = code;
    return kDriverFailed;
}

// Undoes what TcpConnect set up. WSACleanup must pair with that connect's WSAStartup, so both
// calls depend on a socket being there, and closing a record twice does no harm to the count. The
// event, the error fields and the sequence number are kept.
void CloseSocket(Connection& c) {
    if (c.socket != ws::INVALID_SOCKET) {
        ws::closesocket(c.socket);
        ws::WSACleanup();
    }
    c.socket = ws::INVALID_SOCKET;
    c.state = kConnFree;
    c.partialBytes = 0;
    c.toReceive = 0;
    c.toSend = 0;
}

// A failure that ends the connection: the next poll reports it lost.
LONG Lose(Connection& c, WORD errorClass, WORD code) {
    // The socket goes first; the event and error set afterwards survive, since CloseSocket does
    // not touch them, and a poll can still report the loss on a record without a socket.
    CloseSocket(c);
    c.event = kEventLost;
    return Fail(c, errorClass, code);
}

// Errors after which the socket is of no more use, so callers answer them with Lose. Other codes
// are noted with Fail.
bool IsConnectionLevel(int error) {
    return error == WSAENETDOWN || error == WSAECONNABORTED || error == WSAECONNRESET || error == WSAENOTCONN ||
           error == WSAESHUTDOWN;
}

// Waits until the socket is readable or writable (as asked) or waitMs has passed.
bool WaitReady(ws::SOCKET s, bool forWrite, DWORD waitMs) {
    ws::fd_set set;
    ws::FdZero(&set);
    ws::FdSet(s, &set);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
    ws::timeval tv{static_cast<LONG>(waitMs / 1000), static_cast<LONG>((waitMs % 1000) * 1000)};
    // Winsock ignores the first argument of select, hence the 0.
    const int ready = ws::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv);
    return ready > 0;
}

// WSABUF has no const form, so the const is cast away; the pieces are used for sending, which
// reads the bytes without changing them.
ws::WSABUF Piece(const BYTE* bytes, std::size_t length) {
    return ws::WSABUF{static_cast<ULONG>(length), const_cast<char*>(reinterpret_cast<const char*>(bytes))};
}

// Sends every byte of the pieces, in order, through gathered sends: a message whose header and data are
// two pieces leaves in one write, so the data never waits behind the header for the controller's ACK. A
// full socket buffer is waited out with select (never by trying again at once), for at most the send
// time-out; a message that cannot go out whole in that time would leave the stream mid-message, so the
// connection is given up.
LONG SendAll(Connection& c, ws::WSABUF* buffers, DWORD count) {
    DWORD first = 0;  // the first piece not yet sent whole; buffers[first] is moved past what went out
    while (first < count && buffers[first].len == 0) ++first;
    // Taken once per message, so partial progress does not extend the time. The unsigned
    // subtraction below stays right when the tick count wraps past zero.
    const DWORD start = GetTickCount();
    while (first < count) {
        DWORD sent = 0;
        // A successful send may take part of the bytes. With a 56-byte header and 10 data bytes,
        // sent = 60 uses up the header, leaves 4, and moves the data piece on by 4 with 6 still to
        // go.
        if (ws::WSASend(c.socket, &buffers[first], count - first, &sent, 0, nullptr, nullptr) == 0) {
            while (first < count && sent >= buffers[first].len) sent -= buffers[first++].len;
            while (first < count && buffers[first].len == 0) ++first;
            if (first < count) {
                buffers[first].buf += sent;
                buffers[first].len -= sent;
            }
            continue;
        }
        const int error = ws::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            // Only a full buffer is measured against the time-out. The wait is cut to what
            // remains: 5000 ms with 1200 spent waits at most 3800. Its result is not needed, as
            // the loop tries the send again and checks the time itself.
            const DWORD spent = GetTickCount() - start;
            if (spent >= g_driver.sendTimeoutMs) return Lose(c, 5, kCodeConnectionLost);
            WaitReady(c.socket, true, g_driver.sendTimeoutMs - spent);
            continue;
        }
        if (IsConnectionLevel(error)) return Lose(c, 5, kCodeConnectionLost);
        return Fail(c, 5, static_cast<WORD>(error));
    }
    return kDriverOk;
}

// Sends a header with the first or whole data. The number is advanced before the checks, so a
// message refused here uses one up too.
LONG SendMessage(Connection& c, MessageRecord& message, bool whole) {
    c.sequence = c.sequence >= kLastSequence ? 1 : static_cast<WORD>(c.sequence + 1);
    const DWORD declared = GetDword(&message.header[kAtDataLength]);
    c.toSend = declared;
    // TcpSend has already refused data longer than declared; this catches a message called whole
    // that is too short. A declared length of 0 is let through.
    if (whole && declared != 0 && declared != message.length) return Fail(c, 7, kCodeHeaderBrokenOff);
    // The header goes out from a copy, because types other than request and privilege carry
    // sequence 0 on the wire, while the caller's header gets the connection's current number once
    // the send has succeeded.
    Header out = message.header;
    const BYTE type = out[kAtType];
    PutWord(&out[kAtSequence], type == kMessageRequest || type == kMessagePrivilege ? c.sequence : 0);
    std::array<ws::WSABUF, 2> pieces{Piece(out.data(), kHeaderSize), Piece(message.data, message.length)};
    const LONG result = SendAll(c, pieces.data(), static_cast<DWORD>(pieces.size()));
    if (result != kDriverOk) return result;
    // What later pieces still owe: 100 declared and 40 sent leave 60.
    c.toSend = declared > message.length ? declared - message.length : 0;
    PutWord(&message.header[kAtSequence], c.sequence);
    return kDriverOk;
}

// Continues a message begun with kFlagMore, sending data without a header. Both length checks come
// before any byte is sent, so a refused piece changes nothing and another can be offered.
LONG SendPiece(Connection& c, MessageRecord& message, bool last) {
    if (message.length > c.toSend) return Fail(c, 7, kCodeTooMuchData);
    if (last && message.length < c.toSend) return Fail(c, 7, kCodeHeaderBrokenOff);
    ws::WSABUF piece = Piece(message.data, message.length);
    const LONG result = SendAll(c, &piece, 1);
    if (result != kDriverOk) return result;
    // A middle piece may bring this to 0. The record then still waits for a last piece, which may
    // be empty.
    c.toSend -= message.length;
    if (last) c.state = kConnIdle;
    return kDriverOk;
}

// Chooses by flag and state: kFlagWhole from idle is a complete message, and during pieces it is
// the last piece; kFlagMore opens a message or continues it.
LONG TcpSend(Connection& c, MessageRecord& message) {
    const BYTE type = message.header[kAtType];
    if (type == 4) return Fail(c, 3, 5);
    if (type > 3 && type != kMessagePrivilege) return Fail(c, 3, 4);
    // Checked for continuation pieces as well: their header is not sent, but its type and declared
    // length must still pass.
    const DWORD declared = GetDword(&message.header[kAtDataLength]);
    if (declared != 0 && declared < message.length) return Fail(c, 7, kCodeTooMuchData);
    switch (message.flag) {
        case kFlagWhole:
            if (c.state == kConnIdle) return SendMessage(c, message, true);
            if (c.state == kConnSendingPieces) return SendPiece(c, message, true);
            break;
        case kFlagMore:
            if (c.state == kConnIdle) {
                // A first piece must leave something to follow, otherwise the message should have
                // come as kFlagWhole.
                if (declared <= message.length) return Fail(c, 7, 3);
                const LONG result = SendMessage(c, message, false);
                if (result == kDriverOk) c.state = kConnSendingPieces;
                return result;
            }
            if (c.state == kConnSendingPieces) return SendPiece(c, message, false);
            break;
        case kFlagAbandon:
            if (c.state != kConnSendingPieces) return Fail(c, 8, 49);
            c.state = kConnIdle;
            c.toSend = 0;
            return kDriverOk;
        default:
            return Fail(c, 3, 3);
    }
    // Reached when the state fits neither case, for example while connecting or in the middle of a
    // receive.
    return Fail(c, 8, 54);
}

// One receive call; kDriverFailed with kCodeNoHeaderYet while nothing whole has arrived.
LONG ReceiveHeader(Connection& c, MessageRecord& message) {
    // Asks for no more than the rest of the header, so data behind it stays in the socket for
    // ReceiveData.
    const int n = ws::recv(c.socket, reinterpret_cast<char*>(c.partial.data() + c.partialBytes),
                           static_cast<int>(kHeaderSize - c.partialBytes), 0);
    if (n == 0) return Lose(c, 5, kCodeConnectionLost);
    if (n < 0) {
        const int error = ws::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) return Fail(c, 7, kCodeNoHeaderYet);
        if (IsConnectionLevel(error)) return Lose(c, 5, kCodeConnectionLost);
        // Part of a header has been taken, so the start of the next message is no longer known and
        // the connection is given up. With nothing taken, the error is just noted.
        if (c.partialBytes > 0) return Lose(c, 7, kCodeHeaderBrokenOff);
        return Fail(c, 5, static_cast<WORD>(error));
    }
    c.partialBytes += static_cast<std::size_t>(n);
    if (c.partialBytes < kHeaderSize) {
        // A header may span TCP segments: keep what came and wait for the rest.
        c.state = kConnReceivingHeader;
        return Fail(c, 7, kCodeNoHeaderYet);
    }
    c.partialBytes = 0;
    message.header = c.partial;
    message.length = 0;
    // The peer announced its close: error class 0 sets this apart from the class 5 of a broken
    // connection. The header has already been copied to the caller.
    if (message.header[kAtType] == kMessageClose) return Lose(c, 0, kCodeConnectionLost);
    const DWORD announced = GetDword(&message.header[kAtDataLength]);
    if (announced > 0) {
        c.toReceive = announced;
        c.state = kConnReceivingData;
        message.flag = kFlagMore;
    } else {
        c.state = kConnIdle;
        message.flag = kFlagWhole;
    }
    return kDriverOk;
}

// Hands over what has arrived, up to the caller's capacity. With 300 bytes announced and room for
// 256, the first call gives at most 256 and kFlagMore; the call that takes the last byte gives
// kFlagWhole and returns the record to idle.
LONG ReceiveData(Connection& c, MessageRecord& message) {
    message.length = 0;
    const DWORD room = std::min(c.toReceive, message.data != nullptr ? message.capacity : 0);
    int n = 0;
    // With no room, recv is skipped: a zero-length read could return 0, which would be taken for a
    // closed connection.
    if (room > 0) {
        n = ws::recv(c.socket, reinterpret_cast<char*>(message.data), static_cast<int>(room), 0);
        if (n == 0) return Lose(c, 5, kCodeConnectionLost);
        if (n < 0) {
            const int error = ws::WSAGetLastError();
            if (IsConnectionLevel(error)) return Lose(c, 5, kCodeConnectionLost);
            if (error != WSAEWOULDBLOCK) return Fail(c, 5, static_cast<WORD>(error));
            // Nothing there yet is a success with length 0 and kFlagMore, unlike ReceiveHeader,
            // which fails with kCodeNoHeaderYet.
            n = 0;
        }
    }
    message.length = static_cast<DWORD>(n);
    c.toReceive -= message.length;
    message.flag = kFlagMore;
    if (c.toReceive == 0) {
        c.state = kConnIdle;
        message.flag = kFlagWhole;
    }
    return kDriverOk;
}

// On input the flag matters when it is kFlagAbandon. Abandoning a message half read closes the
// connection, because its unread bytes would otherwise be taken for the next header.
LONG TcpReceive(Connection& c, MessageRecord& message) {
    switch (c.state) {
        case kConnIdle:
            if (message.flag == kFlagAbandon) return Fail(c, 8, 53);
            return ReceiveHeader(c, message);
        case kConnReceivingHeader:
            if (message.flag == kFlagAbandon) return Lose(c, 3, 5);
            return ReceiveHeader(c, message);
        case kConnReceivingData:
            if (message.flag == kFlagAbandon) return Lose(c, 3, 5);
            return ReceiveData(c, message);
        default:
            return Fail(c, 8, 55);
    }
}

// Starts a connect in the lowest free record, whatever handle was passed; the caller must use the
// number written to out. Apart from a busy handle, failures land in record 0, since no record has
// been claimed yet.
LONG TcpConnect(int handle, const AddressRecord& address, WORD* out) {
    Connection& zero = g_driver.connections[0];
    if (handle >= 1 && handle <= kConnections && g_driver.connections[handle].state != kConnFree) {
        return Fail(g_driver.connections[handle], 8, 50);
    }
    Connection* c = nullptr;
    for (int i = 1; i <= kConnections && c == nullptr; ++i) {
        if (g_driver.connections[i].state == kConnFree && g_driver.connections[i].socket == ws::INVALID_SOCKET) {
            c = &g_driver.connections[i];
        }
    }
    if (c == nullptr) return Fail(zero, 4, 8);
    ws::WSADATA data;
    // WSAStartup returns its error directly; WSAGetLastError cannot be relied on before it has
    // succeeded.
    if (const int error = ws::WSAStartup(ws::MAKEWORD(1, 1), &data); error != 0) {
        return Fail(zero, 2, static_cast<WORD>(error));
    }
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    if (s == ws::INVALID_SOCKET) {
        // Read before WSACleanup, which could replace the code.
        const int error = ws::WSAGetLastError();
        ws::WSACleanup();
        return Fail(zero, 4, static_cast<WORD>(error));
    }
    // Releases the socket and the WSAStartup count. The record in c has not been written yet, so
    // it stays free.
    auto giveUp = [&](WORD errorClass, WORD code) {
        ws::closesocket(s);
        ws::WSACleanup();
        return Fail(zero, errorClass, code);
    };
    // Set before connect, so that connect returns at once and cannot hold up the caller.
    ULONG nonBlocking = 1;
    if (ws::ioctlsocket(s, ws::FIONBIO, &nonBlocking) != 0) return giveUp(5, 29);
    // Every message is a request that waits for its reply: nothing is gained by holding a small write back
    // for the ACK of the one before it (Nagle's rule), and that wait is the peer's delayed-ACK time.
    const int noDelay = 1;
    if (ws::setsockopt(s, ws::IPPROTO_TCP, ws::TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay) != 0) {
        return giveUp(5, static_cast<WORD>(ws::WSAGetLastError()));
    }
    ws::sockaddr_in to{};
    to.sin_family = ws::AF_INET;
    to.sin_port = ws::htons(kControllerPort);
    std::memcpy(&to.sin_addr.s_addr, address.data(), 4);  // the four bytes in order are network order
    // On a non-blocking socket WSAEWOULDBLOCK means the connect is under way; TcpPoll finds out
    // how it ends.
    if (ws::connect(s, reinterpret_cast<const ws::sockaddr*>(&to), sizeof to) != 0) {
        const int error = ws::WSAGetLastError();
        if (error != WSAEWOULDBLOCK) return giveUp(6, static_cast<WORD>(error));
    }
    const WORD index = c->index;
    // The record's sequence numbers go on from its last connection: only the driver's start sets them to 1.
    const WORD sequence = c->sequence;
    *c = Connection{};
    c->index = index;
    c->sequence = sequence;
    c->socket = s;
    c->state = kConnConnecting;
    *out = index;
    return kDriverOk;
}

LONG TcpDisconnect(int handle) {
    Connection& c = Current(handle);
    // Taken before CloseSocket resets the state. The socket is closed either way; the result tells
    // whether the connection was idle at that moment.
    const bool idle = &c != &g_driver.connections[0] && c.state == kConnIdle;
    CloseSocket(c);
    return idle ? kDriverOk : Fail(c, 8, kCodeNotIdle);
}

}  // namespace

void TcpPoll(int handle, DWORD waitMs, bool watchWritable) {
    if (handle < 1 || handle > kConnections || !g_driver.started) return;
    Connection& c = g_driver.connections[handle];
    // A pending event must not be overwritten, and a lost connection has no socket left but still
    // holds its kEventLost.
    if (c.socket == ws::INVALID_SOCKET || c.event != kEventNone) return;
    ws::fd_set readSet;
    ws::fd_set writeSet;
    ws::FdZero(&readSet);
    ws::FdZero(&writeSet);
    // While connecting only writability tells anything: a refused connect also reads as readable.
    const bool connecting = c.state == kConnConnecting;
    if (!connecting) ws::FdSet(c.socket, &readSet);
    if (connecting && watchWritable) ws::FdSet(c.socket, &writeSet);
    // Winsock's select fails when all its sets are empty; this happens while connecting without
    // watchWritable, and the call then returns without waiting.
    if (readSet.fd_count == 0 && writeSet.fd_count == 0) return;
    ws::timeval tv{static_cast<LONG>(waitMs / 1000), static_cast<LONG>((waitMs % 1000) * 1000)};
    if (ws::select(0, &readSet, &writeSet, nullptr, &tv) <= 0) return;
    // A socket closed by the peer reads as readable too; the receive that follows meets the end of
    // the stream and reports the loss.
    if (ws::FdIsSet(c.socket, &readSet)) {
        c.event = kEventData;
        return;
    }
    if (!ws::FdIsSet(c.socket, &writeSet)) return;
    // A socket becomes writable when its connect has ended, failed ones included: only SO_ERROR says which.
    int pending = 0;
    int size = sizeof pending;
    if (ws::getsockopt(c.socket, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<char*>(&pending), &size) != 0) {
        pending = ws::WSAGetLastError();
    }
    if (pending != 0) {
        // Class 6, as for a connect that fails at once in TcpConnect, so the caller sees one kind
        // of error for both.
        Lose(c, 6, static_cast<WORD>(pending));
        return;
    }
    c.state = kConnIdle;
    c.event = kEventUp;
}

void TcpWaitReadable(int handle, DWORD waitMs) {
    if (handle < 1 || handle > kConnections || !g_driver.started) return;
    const Connection& c = g_driver.connections[handle];
    if (c.socket != ws::INVALID_SOCKET) WaitReady(c.socket, false, waitMs);
}

LONG TcpDriverEntry(int command, int handle, void* in, void* out) {
    g_driver.Start();
    Connection& c = Current(handle);
    // These commands start with a clean error record. kCmdGetError has to lie outside the range,
    // or it would fetch zeros.
    if (command >= 2 && command <= 9) {
        c.errorClass = 0;
        c.errorCode = 0;
        c.detail = 0;
    }
    switch (command) {
        case kCmdPoll: {
            TcpPoll(handle, 0, true);
            const WORD event = c.event;
            // Read after TcpPoll, so the state matches the event returned with it, such as
            // kConnIdle with kEventUp.
            if (out != nullptr) *static_cast<WORD*>(out) = c.state;
            c.event = kEventNone;
            return event;
        }
        case kCmdConnect:
            if (in == nullptr || out == nullptr) return Fail(c, 3, 1);
            return TcpConnect(handle, *static_cast<const AddressRecord*>(in), static_cast<WORD*>(out));
        case kCmdSend:
            if (in == nullptr || c.socket == ws::INVALID_SOCKET) return in == nullptr ? Fail(c, 3, 1) : Fail(c, 8, 54);
            return TcpSend(c, *static_cast<MessageRecord*>(in));
        case kCmdReceive:
            if (in == nullptr || c.socket == ws::INVALID_SOCKET) return in == nullptr ? Fail(c, 3, 1) : Fail(c, 8, 55);
            return TcpReceive(c, *static_cast<MessageRecord*>(in));
        case kCmdDisconnect:
            return TcpDisconnect(handle);
        // Fetching clears the error, so a second fetch gives zeros; the state is reported but not
        // changed.
        case kCmdGetError: {
            if (out != nullptr) *static_cast<ErrorRecord*>(out) = ErrorRecord{c.state, c.errorClass, c.errorCode, c.detail};
            c.errorClass = 0;
            c.errorCode = 0;
            c.detail = 0;
            return kDriverOk;
        }
        // Accepted without any work beyond clearing the error fields above.
        case 2: case 3: case 4: case 9:
            return kDriverOk;
        default:
            return Fail(c, 3, 1);
    }
}

void TcpSetSendTimeout(DWORD ms) { g_driver.sendTimeoutMs = ms; }

// Sockets are closed before Start replaces the records, or their handles would be lost. Sequence
// numbers go back to 1; the send time-out is kept.
void TcpDriverReset() {
    if (!g_driver.started) return;
    for (Connection& c : g_driver.connections) CloseSocket(c);
    g_driver.started = false;
    g_driver.Start();
}

}  // namespace qy::hct
