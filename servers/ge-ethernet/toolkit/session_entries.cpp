// The toolkit's session entry points, its statistics and its version: each passes the toolkit gate.
#include <cstdio>
#include <cstring>

#include "servers/ge-ethernet/toolkit/hct_api.h"
#include "servers/ge-ethernet/toolkit/link_layer.h"
#include "servers/ge-ethernet/toolkit/reply_dispatch.h"
#include "servers/ge-ethernet/toolkit/session_table.h"

using namespace qy::hct;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The longest HctTerminateSession waits for the answer to its privilege drop; it closes the
// session afterwards whatever came of it.
constexpr DWORD kPrivilegeDropWaitMs = 199;

// Cuts a long name to kNameField - 1 characters so that the terminator fits. The name must not be
// null; HctEstablishSession checks that first.
void CopyName(char (&field)[kNameField], const char* name) {
    std::size_t i = 0;
    for (; i + 1 < kNameField && name[i] != '\0'; ++i) field[i] = name[i];
    field[i] = '\0';
}

LONG OpenFailure(WORD code) {
    switch (code) {
        case kLinkBadAddress: return kHctUnknownDevice;
        case kLinkNoType: return kHctUnknownPort;
        case kLinkUnknownType: return kHctInvalidProtocol;
        case kLinkNoRecord: return kHctNoFreeSession;
        default:
            // A code without a toolkit result of its own is kept for HctDriverStatus, as the
            // caller only sees kHctDriverError.
            State().driverStatus = code;
            return kHctDriverError;
    }
}

}  // namespace

// Opens a link and waits for the connection inside the call. The link number doubles as the
// session number and as the index into the session table.
LONG HctEstablishSession(const char* deviceName, const char* portName, LONG* session, LONG mode) {
    Lock lock(Gate());
    if (!EnsureInitialised()) return kHctInitFailed;
    // Counted before the arguments are checked, so refused calls are included; calls that fail to
    // initialise are not.
    Count(kStatEstablish);
    if (deviceName == nullptr || portName == nullptr || session == nullptr) return kHctNullPointer;
    if (mode != 0) return kHctUnsupported;
    NameBlock names;
    CopyName(names.port, portName);
    CopyName(names.device, deviceName);
    Toolkit& t = State();
    int link = 0;
    LinkAddress address{16, 14, 0, 0};
    if (LinkOpen(&link, names, address.data()) != 0) {
        ErrorRecord error;
        LinkError(0, error);
        return OpenFailure(error.code);
    }
    Session& s = t.sessions[link];
    // Clears what an earlier session left under this number, so the state and link address must be
    // set after it.
    ResetSession(s);
    s.state = kSessionConnecting;
    s.link = address;
    s.linkByteCopy = address[1];
    LinkAttachAddress(link, s.link.data());
    // Installed once the record is filled, so a dispatched event finds a connecting session with
    // its link address.
    LinkSetCallback(link, DrainLink);
    // Handles up to three events straight away, stopping at event 0 or 5, before the timed wait.
    for (int i = 0; i < 3; ++i) {
        const int event = PollAndDispatch(link);
        if (event == 0 || event == 5) break;
    }
    // The result is not looked at: the session state tested next decides whether the connection
    // came up.
    Await(link, -1, kSlotIdle, kSessionConnecting, t.timeouts.connectMs);
    if (s.state == kSessionConnected) {
        *session = link;
        return kHctConnectionUp;
    }
    // A session that did not come up is not left behind half made (lost or connecting): its number is free.
    if (LinkDriverHandle(link) != 0) {
        LinkSetCallback(link, nullptr);
        LinkClose(link);
    }
    ResetSession(s);
    return kHctConnectionFailed;
}

LONG HctTerminateSession(LONG session) {
    Lock lock(Gate());
    if (!EnsureInitialised()) return kHctInitFailed;
    Count(kStatTerminate);
    int n = 0;
    const LONG check = CheckSession(session, &n);
    // The caller wanted the session gone, and CheckSession has already freed the lost record, so
    // this is success.
    if (check == kHctSessionLost) return kHctOk;
    if (check != 0) return check;
    Toolkit& t = State();
    Session& s = t.sessions[n];
    LinkSetCallback(n, nullptr);
    if (s.privileged != 0) {
        OutgoingMessage drop = Privilege(t.counter, s.link, 0);
        Pending pending;
        pending.state = kSlotPrivilege;
        int slot = -1;
        if (Send(n, drop, pending, &slot) == 0) {
            Await(n, slot, kSlotPrivilege, kSessionConnected, kPrivilegeDropWaitMs);
            // Freed here because no caller holds this key to collect the outcome through
            // HctCheckRequest.
            s.slots[slot] = Slot{};
        }
    }
    // Done before the close, so the session number is free even when LinkClose reports an error.
    ResetSession(s);
    if (LinkClose(n) == 0) return kHctOk;
    const WORD code = qy::hct::LinkErrorCode(n);
    if (code == kCodeNotIdle) return kHctInvalidSession;
    t.driverStatus = code;
    return kHctDriverError;
}

// Reports recorded states without dispatching events. Key -1 asks about the session: -1
// connecting, 1 connected, 2 otherwise. For other keys an outcome is handed out once, since
// reporting it frees the slot; asking again gives 0.
LONG HctCheckRequest(LONG session, LONG key) {
    Lock lock(Gate());
    // Only the low 16 bits name the session: 0x10005 means session 5.
    const int n = session & 0xFFFF;
    if (n == 0 || n > kHctMaxSessions) return 0;
    Session& s = State().sessions[n];
    if (key == -1) return s.state == kSessionConnecting ? -1 : s.state == kSessionConnected ? 1 : 2;
    for (Slot& slot : s.slots) {
        // Key 0 marks a free slot and must not match.
        if (key == 0 || slot.key != key) continue;
        switch (slot.state) {
            case kSlotDone: slot = Slot{}; return kHctDone;
            case kSlotFailed: slot = Slot{}; return kHctFailed;
            case kSlotTimedOut: slot = Slot{}; return kHctTimedOut;
            default: return -1;
        }
    }
    return 0;
}

// Forgets the request on this side only; nothing is sent to the controller. Clearing the slot also
// drops its pointers into the caller's buffers. Unknown keys and sessions count as success.
LONG HctCancelRequest(LONG session, LONG key) {
    Lock lock(Gate());
    Count(kStatCancel);
    const int n = session & 0xFFFF;
    if (n == 0 || n > kHctMaxSessions || key == 0) return kHctOk;
    for (Slot& slot : State().sessions[n].slots) {
        if (slot.key == key) slot = Slot{};
    }
    return kHctOk;
}

LONG HctDriverStatus() {
    Lock lock(Gate());
    // Reading does not clear the status.
    return State().driverStatus;
}

LONG HctGetStatistics(WORD* counters) {
    Lock lock(Gate());
    if (counters == nullptr) return -1;
    // The caller provides room for kHctStatisticsCount words. Before the first initialisation they
    // are all 0.
    std::copy(State().statistics.begin(), State().statistics.end(), counters);
    return kHctOk;
}

LONG HctClearStatistics() {
    Lock lock(Gate());
    State().statistics.fill(0);
    return kHctOk;
}

LONG HctVersionText(char* buffer) {
    Lock lock(Gate());
    if (!EnsureInitialised()) return kHctInitFailed;
    if (buffer == nullptr) return kHctNullPointer;
    // Only TCP/IP is switched on.
    std::snprintf(buffer, 256, "%s", "NT Toolkit 1.02 , TCP/IP 1.08");
    return kHctOk;
}
