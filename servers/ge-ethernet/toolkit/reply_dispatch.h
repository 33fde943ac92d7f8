#pragma once
// Sending a request and waiting for its reply in the caller's thread: the wait polls the link and dispatches
// whatever arrives (replies matched to their slots by sequence number, the link coming up, the link lost),
// sleeping in a select on the session's socket between polls. Called with the toolkit gate held.
#include <cstddef>

#include "platform/win32/types.h"
#include "servers/ge-ethernet/toolkit/request_messages.h"
#include "servers/ge-ethernet/toolkit/session_table.h"

namespace qy::hct {

// What a request expects of its reply.
struct Pending {
    LONG state = kSlotRead;
    ReplyExpectation expectation;
    BYTE* destination = nullptr;
    std::size_t capacity = 0;
    BYTE* status = nullptr;
    BYTE* listNumber = nullptr;
};

// Sends message on session n into a free slot and returns the slot (its key the message's sequence number),
// or a refusal: kHctTooManyRequests, kHctDriverError (the link's error code in the driver status).
LONG Send(int n, OutgoingMessage& message, const Pending& pending, int* slot);

// Waits up to timeoutMs while the session stays in sessionState and (slot >= 0) the slot in slotState.
// A wait that runs out times the slot out (kSlotTimedOut), or for a session wait closes the link, frees the
// session and sets the driver status 10.
void Await(int n, int slot, LONG slotState, LONG sessionState, DWORD timeoutMs);

// Waits for the slot's reply for the request time-out: kHctDone, kHctFailed or kHctTimedOut; the slot is
// idle again afterwards.
LONG Complete(int n, int slot, LONG slotState);

// Send and Complete.
LONG Issue(int n, OutgoingMessage& message, const Pending& pending);

// Polls the link once and dispatches the event; returns it.
int PollAndDispatch(int n);

// The link callback of every session: polls and dispatches until nothing is left, unless a request is being
// sent on the session.
void DrainLink(int link);

}  // namespace qy::hct
