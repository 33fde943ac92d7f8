#pragma once
// What a reply means to the request that waits for it: accepted or failed, the driver status of a failure,
// and the bytes handed to the request's destination. Pure: the dispatcher applies the outcome to the session.
// Every copy is bounded by the destination the caller gave; the reply's own lengths are trusted for nothing.
#include <cstddef>
#include <span>

#include "platform/win32/types.h"
#include "servers/ge-ethernet/toolkit/message_header.h"

namespace qy::hct {

// States of a request slot.
enum SlotState : LONG {
    kSlotIdle = 0,
    kSlotRead = 1,           // types 1, 2, 5, 7, 8, attribute read
    kSlotWrite = 2,
    kSlotBuffered = 3,
    kSlotDefineFirst = 4,
    kSlotDefineSecond = 5,
    kSlotDelete = 6,
    kSlotDone = 7,
    kSlotFailed = 8,
    kSlotModeChange1 = 9,
    kSlotModeChange4 = 10,
    kSlotControllerState = 11,
    kSlotLimits = 12,
    kSlotTimedOut = 13,
    kSlotPrivilege = 14,
    kSlotControllerType = 15,
    kSlotListRead = 16,
};

// Driver statuses the toolkit sets itself on a reply it cannot use.
enum : LONG {
    kStatusRefusedSpecial = 41,  // a refused controller-state reply or buffered request
    kStatusReplyShort = 43,      // the reply carries fewer data bytes than the request asked for
    kStatusUnknownState = 44,    // a reply for a request state the dispatcher does not know
    kStatusReplyLong = 45,       // the reply carries more data bytes than the request can take
};

struct ReplyExpectation {
    LONG state = kSlotIdle;
    // Types 1, 2 and 3: the bytes the read returns (the caller's buffer holds exactly these); the reply must
    // carry them (one more for a bit read that starts inside a byte) and no more.
    bool exact = false;
    DWORD expected = 0;
    int shift = 0;
    // A list read on a session without extended addressing: the reply data starts with 6 bytes to drop.
    bool dropListPrefix = false;
};

struct ReplyOutcome {
    bool done = false;
    LONG driverStatus = 0;        // set when !done
    std::size_t copied = 0;       // bytes written to the destination
    BYTE listNumber = 254;        // define message 1: the controller's number for the list (254 refused)
    bool setLinkByte = false;     // mode change: the session's link-address byte 1 becomes linkByte
    BYTE linkByte = 0;
};

// header: the reply's 56 bytes; data: the data that followed it (may be empty); destination: where the
// request's result goes, as large as the caller's buffer (empty when the request returns nothing).
ReplyOutcome InterpretReply(const ReplyExpectation& expectation, const Header& header, std::span<const BYTE> data,
                            std::span<BYTE> destination);

}  // namespace qy::hct
