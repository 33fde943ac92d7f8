#pragma once
// The records the link layer and the transport driver hand each other: a message (its header, its data and
// a flag saying whether it is whole) and an error (the connection's state with class, code and detail).
#include <cstddef>

#include "platform/win32/types.h"
#include "servers/ge-ethernet/toolkit/message_header.h"

namespace qy::hct {

enum : BYTE { kFlagWhole = 1, kFlagMore = 2, kFlagAbandon = 3 };

struct MessageRecord {
    Header header{};
    // Send: the data after the header. Receive: where the data goes, room for capacity bytes; the driver
    // never writes past it.
    BYTE* data = nullptr;
    DWORD length = 0;    // send: bytes attached; receive: bytes delivered by this call
    DWORD capacity = 0;  // receive only
    BYTE flag = kFlagWhole;
};

struct ErrorRecord {
    WORD state = 0;
    WORD errorClass = 0;
    WORD code = 0;
    WORD detail = 0;
};

// Connection states.
enum : WORD {
    kConnFree = 0,
    kConnConnecting = 2,
    kConnIdle = 3,
    kConnSendingPieces = 4,
    kConnReceivingData = 5,
    // Part of a header has arrived; the rest is awaited without losing what came (the connection is not
    // closed because a header spans TCP segments).
    kConnReceivingHeader = 6,
};

// Events.
enum : WORD { kEventNone = 0, kEventUp = 2, kEventData = 3, kEventLost = 4, kEventFailure = 5 };

// Driver commands.
enum : int { kCmdPoll = 1, kCmdConnect = 5, kCmdSend = 6, kCmdReceive = 7, kCmdDisconnect = 8, kCmdGetError = 10 };

// Driver results.
enum : LONG { kDriverOk = 0, kDriverFailed = 5, kDriverBusy = 10 };

// Error codes of the driver and the link layer that the session layer tells apart.
enum : WORD {
    kCodeNoHeaderYet = 46,
    kCodeHeaderBrokenOff = 43,
    kCodeTooMuchData = 45,
    kCodeConnectionLost = 26,
    kCodeNotIdle = 48,
    kLinkBadAddress = 38,
    kLinkNoType = 40,
    kLinkUnknownType = 39,
    kLinkNoRecord = 8,
    kLinkHelloFailed = 34,
};

}  // namespace qy::hct
