/*
 * Matches replies to waiting requests and drives a session through set-up, use and loss. Issue
 * sends a message, files a slot under its sequence number and waits; while waiting, Await polls
 * the link and dispatches whatever arrives, and ReceiveReply finds the slot by that number and
 * settles it. A waiter learns the outcome only from a change in slot or session state. Set-up
 * itself issues requests from inside a dispatched event, so dispatching nests, and session state
 * must be checked again after each wait.
 */
#include "servers/ge-ethernet/toolkit/reply_dispatch.h"

#include <algorithm>

#include "platform/win32/clock.h"
#include "servers/ge-ethernet/toolkit/link_layer.h"
#include "servers/ge-ethernet/toolkit/tcp_driver.h"

namespace qy::hct {

namespace {

// The controller-type reply and the attribute reply that the set-up reads.
constexpr std::size_t kControllerTypeBytes = 40;
constexpr std::size_t kAttributeBytes = 256;

void Dispatch(int event, int n);

// The link is gone: every waiting request ends (its slot reads as idle, so it fails), every list is
// forgotten, and the session is lost (or free, if it never came up).
void LoseSession(int n) {
    Toolkit& t = State();
    Session& s = t.sessions[n];
    // Read before LinkClose below, which may record a different error on the link.
    t.driverStatus = LinkErrorCode(n);
    LinkSetCallback(n, nullptr);
    // A lost link has usually been freed already; closing it again would only add an error of its
    // own.
    if (LinkDriverHandle(n) != 0) LinkClose(n);
    s.nextSlot = 0;
    for (ListEntry& entry : s.lists) entry = ListEntry{};
    for (Slot& slot : s.slots) {
        // Await sees the state change and returns, and Complete turns an idle slot into
        // kHctFailed.
        slot.state = kSlotIdle;
        slot.key = 0;
    }
    // A session that never connected goes back to free; an established one becomes lost. One that
    // is already free stays so.
    if (s.state == kSessionConnecting) {
        s.state = kSessionFree;
    } else if (s.state != kSessionFree) {
        s.state = kSessionLost;
    }
}

Slot* SlotByKey(Session& s, WORD key) {
    // Key 0 marks a slot that expects no reply. Without this test a reply numbered 0 would match
    // the first settled slot.
    if (key == 0) return nullptr;
    for (Slot& slot : s.slots) {
        if (slot.key == key) return &slot;
    }
    return nullptr;
}

// Settles one slot. The status bytes are copied even for a refused or overlong reply, except in
// the kSlotDefineFirst state. An overlong reply is not interpreted, because its data is
// incomplete.
void ApplyReply(Session& s, Slot& slot, const Header& header, std::span<const BYTE> data, bool overflowed) {
    Toolkit& t = State();
    if (slot.status != nullptr && slot.state != kSlotDefineFirst) {
        std::copy_n(header.begin() + kAtStatusBytes, kStatusBytes, slot.status);
    }
    ReplyOutcome outcome;
    if (overflowed) {
        outcome.driverStatus = kStatusReplyLong;
    } else {
        outcome = InterpretReply(slot.expectation, header, data, std::span<BYTE>(slot.destination, slot.capacity));
    }
    if (slot.state == kSlotDefineFirst && slot.listNumber != nullptr) {
        *slot.listNumber = outcome.done ? outcome.listNumber : kListRefused;
    }
    if (outcome.setLinkByte) {
        s.link[1] = outcome.linkByte;
        s.linkByteCopy = outcome.linkByte;
    }
    if (!outcome.done) t.driverStatus = outcome.driverStatus;
    slot.state = outcome.done ? kSlotDone : kSlotFailed;
    // With the key cleared, a second reply with the same number counts as unmatched and cannot
    // touch the caller's buffers again.
    slot.key = 0;
}

// A receive failed: nothing yet is no failure; a connection that went down loses the session.
void ReceiveFailed(int n) {
    Toolkit& t = State();
    ErrorRecord error;
    LinkError(n, error);
    if (error.errorClass == 7 && error.code == kCodeNoHeaderYet) {
        Count(kStatNoHeaderYet);
        return;
    }
    if (error.code == kCodeHeaderBrokenOff) Count(kStatHeaderBrokenOff);
    t.driverStatus = error.code;
    // A nonzero state means the connection still stands, so the session is kept and the failure
    // only counted.
    if (error.state != 0) {
        Count(kStatReceiveFailure);
        return;
    }
    // LinkError has already disconnected and freed the link when the state is 0, so LoseSession
    // finds no handle to close.
    LoseSession(n);
}

void FailBySequence(Session& s, WORD sequence, LONG status) {
    State().driverStatus = status;
    if (Slot* slot = SlotByKey(s, sequence)) {
        slot->state = kSlotFailed;
        slot->key = 0;
    }
}

// The rest of a reply's data, within the request time-out from its header; the reply buffer takes what
// fits and the remainder is drained, so the connection stays in step.
void ReceiveReply(int n) {
    Toolkit& t = State();
    Session& s = t.sessions[n];
    MessageRecord message;
    message.data = t.replyBuffer.data();
    message.capacity = static_cast<DWORD>(t.replyBuffer.size());
    if (LinkReceive(n, message) != kDriverOk) {
        ReceiveFailed(n);
        return;
    }
    // Copied now, since later receives reuse the same message record.
    const Header header = message.header;
    const WORD sequence = GetWord(&header[kAtSequence]);
    std::size_t position = 0;
    bool overflowed = false;
    const DWORD start = GetTickCount();
    std::array<BYTE, 512> drain{};
    while (message.flag == kFlagMore) {
        const bool full = position >= t.replyBuffer.size();
        // Set once more data is due after the buffer is full; the remainder then goes to the drain
        // array.
        overflowed = overflowed || full;
        message.data = full ? drain.data() : t.replyBuffer.data() + position;
        message.capacity = static_cast<DWORD>(full ? drain.size() : t.replyBuffer.size() - position);
        if (LinkReceive(n, message) != kDriverOk) {
            Count(kStatDataFailed);
            ReceiveFailed(n);
            return;
        }
        // Drained bytes are not counted, so position cannot pass the end of the buffer and the
        // span built from it below stays within bounds.
        if (!full) position += message.length;
        // The time-out is checked only after an empty read; as long as bytes arrive, the loop goes
        // on.
        if (message.flag != kFlagMore || message.length > 0) continue;
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const DWORD spent = GetTickCount() - start;
        if (spent >= t.timeouts.requestMs) {
            // The data never came: give the connection up rather than read the next message out of step.
            message.flag = kFlagAbandon;
            LinkReceive(n, message);
            Count(kStatDataFailed);
            FailBySequence(s, sequence, kCodeHeaderBrokenOff);
            return;
        }
        TcpWaitReadable(LinkDriverHandle(n), t.timeouts.requestMs - spent);
    }
    // Looked up only after all data is read, so a late reply to a timed-out request is still taken
    // off the connection.
    Slot* slot = SlotByKey(s, sequence);
    if (slot == nullptr) {
        Count(kStatUnmatchedReply);
        return;
    }
    ApplyReply(s, *slot, header, std::span<const BYTE>(t.replyBuffer.data(), position), overflowed);
}

// The exchange that follows the link coming up: the controller's type (extended addressing), its
// attributes, and the privilege the session asks for.
void SetUp(int n) {
    Toolkit& t = State();
    Session& s = t.sessions[n];
    // The link may come up for a session that is no longer connecting; such a link is closed
    // again.
    if (s.state != kSessionConnecting) {
        LinkClose(n);
        return;
    }
    // Must precede the first Issue: Dispatch reads data only for a connected session, and Await
    // takes any other state as a reason to stop.
    s.state = kSessionConnected;
    s.extended = 1;
    std::array<BYTE, kControllerTypeBytes> controllerType{};
    OutgoingMessage typeRequest = PlainRequest(t.counter, s.link, Template::kT43);
    Pending typePending;
    typePending.state = kSlotControllerType;
    typePending.expectation.state = kSlotControllerType;
    typePending.destination = controllerType.data();
    typePending.capacity = controllerType.size();
    // If the request fails, extended keeps the 1 set above; only an answer whose byte 8 is not 12
    // clears it.
    if (Issue(n, typeRequest, typePending) == kHctDone) s.extended = controllerType[8] == 12 ? 1 : 0;
    // The session can be lost while Issue waits, because that wait dispatches link events too.
    if (s.state != kSessionConnected) return;

    s.attribute = 0;
    std::array<BYTE, kAttributeBytes> attributes{};
    OutgoingMessage attributeRequest = AttributeRead(t.counter, s.link);
    Pending attributePending;
    attributePending.state = kSlotRead;
    attributePending.expectation.state = kSlotRead;
    attributePending.destination = attributes.data();
    attributePending.capacity = attributes.size();
    if (Issue(n, attributeRequest, attributePending) == kHctDone) {
        // Needs a nonzero first byte and bit 0x10 in byte 4: 0x30 there passes, 0x20 does not.
        s.attribute = attributes[0] != 0 && (attributes[4] & 0x10) != 0 ? 1 : 0;
    }
    if (s.state != kSessionConnected) return;

    s.linkKind = s.link[1] == 10 ? 3 : s.link[1] == 224 ? 4 : 1;
    // Privilege is requested for an extended session whose link kind is not 3, or for any session
    // with the attribute. Others stay connected without it.
    if (!((s.extended != 0 && s.linkKind != 3) || s.attribute != 0)) return;
    OutgoingMessage privilege = Privilege(t.counter, s.link, 1);
    Pending privilegePending;
    privilegePending.state = kSlotPrivilege;
    privilegePending.expectation.state = kSlotPrivilege;
    if (Issue(n, privilege, privilegePending) == kHctDone) {
        // If the request fails instead, an extended session that is still connected is freed and
        // its link closed, while one that is not extended carries on unprivileged.
        s.privileged = 1;
    } else if (s.extended != 0 && s.state == kSessionConnected) {
        s.state = kSessionFree;
        LinkSetCallback(n, nullptr);
        LinkClose(n);
    }
}

void Dispatch(int event, int n) {
    Session& s = State().sessions[n];
    switch (event) {
        case kEventLost:
            Count(kStatLinkLost);
            LoseSession(n);
            break;
        case kEventData:
            Count(kStatDataWaiting);
            // In any other session state the data is counted but left unread.
            if (s.state == kSessionConnected) ReceiveReply(n);
            break;
        case kEventUp:
            Count(kStatLinkUp);
            SetUp(n);
            break;
        default:
            Count(kStatUnknownEvent);
            break;
    }
}

// A negative slot means the wait concerns the session alone, so slots are not looked at.
bool Changed(const Session& s, int slot, LONG slotState, LONG sessionState) {
    return s.state != sessionState || (slot >= 0 && s.slots[slot].state != slotState);
}

}  // namespace

int PollAndDispatch(int n) {
    const int event = LinkPoll(n);
    if (event != kEventNone && event != kEventFailure) Dispatch(event, n);
    return event;
}

void DrainLink(int link) {
    // The range test comes first because it protects the index into sessions. A link in the middle
    // of a send is left alone, so no event is dispatched before Send has filed its slot.
    if (link < 1 || link > kHctMaxSessions || State().sessions[link].sending) return;
    int event;
    do {
        event = PollAndDispatch(link);
    } while (event != kEventNone && event != kEventFailure);
}

// A slot is found before sending, so a full table refuses the request without anything going out.
// The buffers that pending points to must stay alive until the slot is settled, since the reply is
// written straight into them.
LONG Send(int n, OutgoingMessage& message, const Pending& pending, int* slotOut) {
    Toolkit& t = State();
    Session& s = t.sessions[n];
    const int index = FindSlot(s);
    if (index < 0) return kHctTooManyRequests;
    MessageRecord record;
    record.header = message.header;
    record.data = message.data.data();
    record.length = static_cast<DWORD>(message.data.size());
    // Covers LinkSend alone and makes DrainLink return at once meanwhile.
    s.sending = true;
    const LONG result = LinkSend(n, record);
    s.sending = false;
    if (result != kDriverOk) {
        ErrorRecord error;
        LinkError(n, error);
        t.driverStatus = error.code;
        return kHctDriverError;
    }
    // The slot is keyed before anything is read from the link, so even an immediate reply finds it.
    Slot& slot = s.slots[index];
    // Taken from record and not from message, because LinkSend writes the assigned sequence number
    // there.
    slot.key = GetWord(&record.header[kAtSequence]);
    slot.state = pending.state;
    slot.expectation = pending.expectation;
    slot.expectation.state = pending.state;
    slot.destination = pending.destination;
    slot.capacity = pending.destination != nullptr ? pending.capacity : 0;
    slot.status = pending.status;
    slot.listNumber = pending.listNumber;
    *slotOut = index;
    return 0;
}

// Waits for a slot, or with a negative slot for the session, to leave the given state. A session
// that times out has its link closed and is reset; a slot is marked kSlotTimedOut.
void Await(int n, int slot, LONG slotState, LONG sessionState, DWORD timeoutMs) {
    Session& s = State().sessions[n];
    const DWORD start = GetTickCount();
    // Waits in fifths of the time-out, at least 1 ms each: 2000 gives rounds of 400, and 3 gives 1
    // rather than 0. The last round is cut to the time left.
    const DWORD round = std::max<DWORD>(timeoutMs / 5, 1);
    while (true) {
        PollAndDispatch(n);
        if (Changed(s, slot, slotState, sessionState)) return;
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) break;
        TcpPoll(LinkDriverHandle(n), std::min(round, timeoutMs - spent), slot < 0);
    }
    // One last poll catches a reply that arrived during the final wait.
    PollAndDispatch(n);
    if (Changed(s, slot, slotState, sessionState)) return;
    if (slot < 0) {
        LinkSetCallback(n, nullptr);
        LinkClose(n);
        ResetSession(s);
        State().driverStatus = 10;
        return;
    }
    // Clearing the key keeps a late reply from writing into a buffer the caller may have given up,
    // such as the local arrays in SetUp.
    s.slots[slot].key = 0;
    s.slots[slot].state = kSlotTimedOut;
}

LONG Complete(int n, int slot, LONG slotState) {
    Session& s = State().sessions[n];
    Await(n, slot, slotState, kSessionConnected, State().timeouts.requestMs);
    const LONG state = s.slots[slot].state;
    // The result is saved first, then the slot is released for the next request whatever the
    // outcome.
    s.slots[slot].state = kSlotIdle;
    s.slots[slot].key = 0;
    if (state == kSlotDone) return kHctDone;
    if (state == kSlotTimedOut) return kHctTimedOut;
    return kHctFailed;
}

// Blocks until the request is settled or times out. If sending fails, its code is returned and no
// slot is held.
LONG Issue(int n, OutgoingMessage& message, const Pending& pending) {
    int slot = -1;
    const LONG sent = Send(n, message, pending, &slot);
    if (sent != 0) return sent;
    return Complete(n, slot, pending.state);
}

}  // namespace qy::hct
