#pragma once
// The toolkit's process-wide state: 64 sessions (numbered as their links), each with 32 request slots and 16
// address-list entries, the request counter, the time-outs, the statistics and the last driver status.
// Every public entry point holds the toolkit gate (Gate()) for its whole run, so one thread at a time reads
// or writes any of it; replies are dispatched from inside the waits of whichever call holds the gate.
#include <array>
#include <mutex>
#include <span>

#include "platform/win32/types.h"
#include "servers/ge-ethernet/toolkit/hct_api.h"
#include "servers/ge-ethernet/toolkit/reply_interpretation.h"
#include "servers/ge-ethernet/toolkit/request_messages.h"
#include "servers/ge-ethernet/toolkit/settings_file.h"

namespace qy::hct {

constexpr int kSlots = 32;
constexpr int kLists = 16;
constexpr BYTE kListFree = 255;
constexpr BYTE kListRefused = 254;

enum SessionState : LONG { kSessionFree = 0, kSessionConnecting = 1, kSessionConnected = 2, kSessionLost = 3 };

enum Statistic : int {
    kStatEstablish, kStatTerminate, kStatRead, kStatWrite, kStatBuffered, kStatDeleteList, kStatDefineList,
    kStatCancel, kStatLinkUp, kStatLinkLost, kStatDataWaiting, kStatNoHeaderYet, kStatReceiveFailure,
    kStatOtherReceive, kStatUnmatchedReply, kStatDataFailed, kStatUnknownEvent, kStatHeaderBrokenOff,
};

struct Slot {
    WORD key = 0;  // sequence number of the request's message; 0: free
    LONG state = kSlotIdle;
    ReplyExpectation expectation;
    // Where the reply's data goes, and how much room is there.
    BYTE* destination = nullptr;
    std::size_t capacity = 0;
    BYTE* status = nullptr;     // six status bytes, or none
    BYTE* listNumber = nullptr; // define message 1: the list entry's controller number
};

struct ListEntry {
    DWORD byteTotal = 0;
    BYTE controllerNumber = kListFree;
};

struct Session {
    LONG state = kSessionFree;
    WORD extended = 1;
    WORD privileged = 0;
    WORD attribute = 0;
    WORD linkKind = 1;
    WORD nextSlot = 0;
    LinkAddress link{16, 14, 0, 0};
    std::array<Slot, kSlots> slots;
    std::array<ListEntry, kLists> lists;
    BYTE linkByteCopy = 14;
    bool sending = false;
};

struct Toolkit {
    bool initNeeded = true;
    LONG driverStatus = 0;
    RequestCounter counter;
    Timeouts timeouts;
    std::array<WORD, kHctStatisticsCount> statistics{};
    std::array<Session, kHctMaxSessions + 1> sessions;  // index 0 unused
    // Reply data lands here; a reply announcing more is drained and its request failed.
    std::array<BYTE, 2300> replyBuffer{};
};

Toolkit& State();
std::recursive_mutex& Gate();

// Initialises on first use (link layer, time-outs, tables); false when that fails.
bool EnsureInitialised();
void Count(Statistic which);

// The session a caller names, or a refusal: 0 or above 64, or free, gives kHctInvalidSession; a lost
// session is freed and gives kHctSessionLost. Events waiting on the link are dispatched first.
LONG CheckSession(LONG session, int* number);
// A session record as at start (free, lists freed, slots idle, the TCP/IP link address).
void ResetSession(Session& session);

// The first free slot from the session's next-slot index on, round-robin; -1 when all 32 are taken.
int FindSlot(Session& session);

// A fresh process's toolkit: every connection closed and the settings read again at the next call.
void ResetToolkit();

}  // namespace qy::hct
