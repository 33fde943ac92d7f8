/*
 * Holds the one Toolkit object and the lock that guards it, and hands out sessions and slots from
 * it. An entry point takes Gate, lets EnsureInitialised prepare the link layer and time-outs on
 * first use, then has CheckSession turn the caller's number into a table index. State itself does
 * not lock, so its users must hold the gate.
 */
#include "servers/ge-ethernet/toolkit/session_table.h"

#include "servers/ge-ethernet/toolkit/link_layer.h"
#include "servers/ge-ethernet/toolkit/reply_dispatch.h"
#include "servers/ge-ethernet/toolkit/tcp_driver.h"

namespace qy::hct {

Toolkit& State() {
    static Toolkit toolkit;
    return toolkit;
}

// Recursive, so a thread already holding the gate can take it again.
std::recursive_mutex& Gate() {
    static std::recursive_mutex gate;
    return gate;
}

void ResetSession(Session& session) { session = Session{}; }

bool EnsureInitialised() {
    Toolkit& t = State();
    if (!t.initNeeded) return true;
    // On failure initNeeded stays true and the next call tries again.
    if (LinkInit() != 0) return false;
    t.timeouts = ReadTimeouts();
    TcpSetSendTimeout(t.timeouts.requestMs);
    t.statistics.fill(0);
    for (Session& session : t.sessions) ResetSession(session);
    t.initNeeded = false;
    return true;
}

void Count(Statistic which) {
    WORD& counter = State().statistics[which];
    // Wraps from 65535 to 0.
    ++counter;
}

LONG CheckSession(LONG session, int* number) {
    const int n = session & 0xFFFF;
    if (n == 0 || n > kHctMaxSessions) return kHctInvalidSession;
    Session& s = State().sessions[n];
    // Whatever the link has to say comes first: a controller that closed the connection since the last call
    // makes this call report the session lost rather than send into a dead connection.
    if (s.state == kSessionConnected) DrainLink(n);
    if (s.state == kSessionFree) return kHctInvalidSession;
    if (s.state == kSessionLost) {
        // The loss is reported once; the number then counts as free and gives kHctInvalidSession.
        ResetSession(s);
        return kHctSessionLost;
    }
    *number = n;
    return 0;
}

int FindSlot(Session& session) {
    for (int step = 0; step < kSlots; ++step) {
        const int index = (session.nextSlot + step) % kSlots;
        if (session.slots[index].key == 0) {
            // The search resumes at this slot, which stays free until its key is set: a second
            // call before that returns the same index.
            session.nextSlot = static_cast<WORD>(index);
            session.slots[index] = Slot{};
            return index;
        }
    }
    return -1;
}

void ResetToolkit() {
    std::lock_guard lock(Gate());
    Toolkit& t = State();
    LinkInit();
    t.initNeeded = true;
    t.driverStatus = 0;
    t.counter.Reset();
    for (Session& session : t.sessions) ResetSession(session);
}

}  // namespace qy::hct
