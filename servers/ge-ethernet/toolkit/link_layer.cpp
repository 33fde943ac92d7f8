/*
 * Keeps a fixed table of links and turns calls on a link number into commands for the transport
 * driver. LinkInit must run first, since it marks the records free and enables a transport.
 * LinkOpen then picks a free record and connects, and repeated LinkPoll calls carry the handshake
 * forward: the driver's up event sends the hello, and the answer to it is what gets reported as
 * up. Failures leave an error in the link's record that outlives the link, for LinkError or
 * LinkErrorCode to read. Commands to the driver pass through DriverCall, which lets one run at a
 * time.
 */
#include "servers/ge-ethernet/toolkit/link_layer.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "servers/ge-ethernet/toolkit/tcp_driver.h"

namespace qy::hct {

namespace {

// One slot of the link table. The handle decides whether the slot is in use; the error fields stay
// meaningful after the handle has gone back to -1.
struct LinkRecord {
    SHORT handle = -1;  // the driver's connection index; -1: free
    BYTE transport = 0;
    bool helloPending = false;
    WORD state = 0;
    WORD errorClass = 0;
    WORD errorCode = 0;
    // Set when an error is stored and cleared when LinkError hands it out. While it is set,
    // LinkError answers from the record instead of asking the driver.
    bool errorPending = false;
    LinkCallback callback = nullptr;
    WORD pendingEvent = kEventNone;
    BYTE* linkAddress = nullptr;  // the session's four bytes, owned by the session table
};

// Shared by the whole link layer. The links array has kLinks + 1 entries so that link numbers
// index it directly and entry 0 can hold errors that belong to no link.
struct LinkLayer {
    std::array<bool, 5> enabled{};
    std::array<LinkRecord, kLinks + 1> links;
    int lastHandedOut = 0;
    // The call gate: busy while a command runs in the driver; a caller waits on the condition for it.
    std::mutex gateLock;
    std::condition_variable gateFree;
    bool busy = false;
};

LinkLayer g_link;

bool ValidLink(int link) { return link >= 1 && link <= kLinks; }

// State 0 marks the connection as down, which makes a later LinkError free the link and return 4.
void RecordError(LinkRecord& record, WORD code) {
    record.state = 0;
    record.errorClass = 6;
    record.errorCode = code;
    record.errorPending = true;
}

// Leaves state, errorClass, errorCode and errorPending alone, so the reason for a loss can still
// be read afterwards. LinkOpen wipes them when it reuses the record.
void Free(LinkRecord& record) {
    record.handle = -1;
    record.helloPending = false;
    record.callback = nullptr;
    record.pendingEvent = kEventNone;
    record.linkAddress = nullptr;
}

// Runs a command with the link's own transport and handle. A result of -1 repeats the command, so
// callers do not see that value.
LONG Call(int link, int command, void* in, void* out) {
    LinkRecord& record = g_link.links[link];
    LONG result;
    do {
        result = DriverCall(record.transport, command, link, record.handle, in, out);
    } while (result == -1);
    return result;
}

// Copies the driver's error into the link, kept until fetched.
void TakeDriverError(int link) {
    LinkRecord& record = g_link.links[link];
    ErrorRecord error;
    Call(link, kCmdGetError, nullptr, &error);
    record.state = error.state;
    record.errorClass = error.errorClass;
    record.errorCode = error.code;
    record.errorPending = true;
}

// Disconnects first because Call needs the handle that Free resets, then stores the code, which
// Free keeps.
void CloseAfterFailure(int link, WORD code) {
    LinkRecord& record = g_link.links[link];
    Call(link, kCmdDisconnect, nullptr, nullptr);
    RecordError(record, code);
    Free(record);
}

// The controller's answer to the hello: message type 1 with bit 0 of byte 8 set.
int ReceiveHelloAnswer(int link) {
    // Runs while helloPending is set. If the header is incomplete, the flag stays set and the next
    // data event tries again; any other failure closes the link and is reported as kEventLost.
    LinkRecord& record = g_link.links[link];
    MessageRecord answer;
    const LONG result = Call(link, kCmdReceive, &answer, nullptr);
    if (result != kDriverOk) {
        ErrorRecord error;
        Call(link, kCmdGetError, nullptr, &error);
        // The answer's header may span segments: wait for the rest.
        if (error.code == kCodeNoHeaderYet && error.errorClass == 7) return kEventNone;
        CloseAfterFailure(link, kLinkHelloFailed);
        return kEventLost;
    }
    // All three must hold. For byte 8, 0x01 and 0x03 pass while 0x02 fails, because only bit 0 is
    // tested.
    if (answer.flag != kFlagWhole || answer.header[kAtType] != kMessageHelloAnswer || (answer.header[8] & 1) == 0) {
        CloseAfterFailure(link, kLinkHelloFailed);
        return kEventLost;
    }
    record.helloPending = false;
    if (record.linkAddress != nullptr) {
        const BYTE up[4] = {16, 14, 0, 0};
        std::copy(up, up + 4, record.linkAddress);
    }
    return kEventUp;
}

}  // namespace

// The mutex is held just long enough to flip busy, not during the driver command itself, so a
// waiting caller can give up after 4 ms with kDriverBusy. A transport that is out of range or not
// enabled is refused before the gate, with the error stored in the link's record.
LONG DriverCall(int transport, int command, int link, int handle, void* in, void* out) {
    if (transport < 1 || transport > 4 || !g_link.enabled[transport]) {
        if (link >= 0 && link <= kLinks) RecordError(g_link.links[link], kLinkUnknownType);
        return kDriverFailed;
    }
    {
        std::unique_lock lock(g_link.gateLock);
        if (!g_link.gateFree.wait_for(lock, std::chrono::milliseconds(4), [] { return !g_link.busy; })) {
            return kDriverBusy;
        }
        g_link.busy = true;
    }
    const LONG result = TcpDriverEntry(command, handle, in, out);
    {
        std::lock_guard lock(g_link.gateLock);
        g_link.busy = false;
    }
    // One waiter is enough to wake, since only one can take the gate.
    g_link.gateFree.notify_one();
    return result;
}

LONG LinkInit() {
    // Indexed by transport number; entry 0 is a filler, as DriverCall rejects numbers below 1.
    g_link.enabled = {false, true, false, false, false};
    for (LinkRecord& record : g_link.links) record = LinkRecord{};
    g_link.links[0].handle = 0;
    g_link.lastHandedOut = 0;
    TcpDriverReset();
    return 0;
}

// Errors go to record 0 because no link number exists yet. The free record is chosen before
// connecting, so a full table is refused without opening a connection, and the record is filled in
// only once the driver has connected.
LONG LinkOpen(int* link, const NameBlock& names, BYTE* linkAddress) {
    LinkRecord& zero = g_link.links[0];
    AddressRecord address;
    const LONG transport = ReadDeviceConfig(names, address);
    if (transport < 0) {
        RecordError(zero, transport == kConfigBadAddress ? kLinkBadAddress
                          : transport == kConfigNoType   ? kLinkNoType
                                                         : kLinkUnknownType);
        return kDriverFailed;
    }
    if (!g_link.enabled[transport]) {
        RecordError(zero, kLinkUnknownType);
        return kDriverFailed;
    }
    int found = 0;
    for (int step = 1; step <= kLinks && found == 0; ++step) {
        // The search starts after the link handed out last and wraps: after 10 it tries 11 first
        // and 10 last, after 64 it tries 1. A link just closed thus tends to keep its error
        // readable for longer.
        const int candidate = (g_link.lastHandedOut + step - 1) % kLinks + 1;
        if (g_link.links[candidate].handle == -1) found = candidate;
    }
    if (found == 0) {
        RecordError(zero, kLinkNoRecord);
        return kDriverFailed;
    }
    WORD handle = 0;
    const LONG result = DriverCall(transport, kCmdConnect, 0, 0, &address, &handle);
    if (result != kDriverOk) {
        ErrorRecord error;
        DriverCall(transport, kCmdGetError, 0, 0, nullptr, &error);
        zero.state = 0;
        zero.errorClass = error.errorClass;
        zero.errorCode = error.code;
        zero.errorPending = true;
        return result;
    }
    g_link.lastHandedOut = found;
    LinkRecord& record = g_link.links[found];
    record = LinkRecord{};
    record.handle = static_cast<SHORT>(handle);
    record.transport = static_cast<BYTE>(transport);
    // The second byte matters later: the session set-up derives its link kind from it, 10 giving 3
    // and 14 giving 1.
    const BYTE kinds[4] = {16, static_cast<BYTE>(transport == kTransportSnp ? 10 : 14), 0, 0};
    if (linkAddress != nullptr) {
        if (transport == kTransportVme) {
            std::copy(address.begin(), address.begin() + 4, linkAddress);
        } else {
            std::copy(kinds, kinds + 4, linkAddress);
        }
    }
    *link = found;
    return kDriverOk;
}

void LinkAttachAddress(int link, BYTE* linkAddress) {
    if (ValidLink(link)) g_link.links[link].linkAddress = linkAddress;
}

// Sends a cleaned copy, then carries the sequence bytes back into the caller's header. Send in the
// reply dispatcher keys its slot by them, so without the copy back no reply could be matched.
LONG LinkSend(int link, MessageRecord& message) {
    if (!ValidLink(link) || g_link.links[link].handle < 0) return kDriverFailed;
    MessageRecord working = message;
    for (std::size_t at : {1, 11, 14, 15, 19, 22, 23}) working.header[at] = 0;
    const LONG result = Call(link, kCmdSend, &working, nullptr);
    message.header[kAtSequence] = working.header[kAtSequence];
    message.header[kAtSequence + 1] = working.header[kAtSequence + 1];
    return result;
}

LONG LinkReceive(int link, MessageRecord& message) {
    if (!ValidLink(link) || g_link.links[link].handle < 0) return kDriverFailed;
    return Call(link, kCmdReceive, &message, nullptr);
}

// The driver's up event is not passed on: it triggers the hello and yields kEventNone. The caller
// sees kEventUp on a later poll, once ReceiveHelloAnswer accepts the answer.
int LinkPoll(int link) {
    if (!ValidLink(link)) return kEventFailure;
    LinkRecord& record = g_link.links[link];
    if (record.handle < 0) return kEventFailure;
    WORD event = record.pendingEvent;
    record.pendingEvent = kEventNone;
    if (event == kEventNone) {
        WORD state = 0;
        event = static_cast<WORD>(Call(link, kCmdPoll, nullptr, &state));
    }
    switch (event) {
        case kEventUp: {
            // Hello: 56 zero bytes, no data.
            MessageRecord hello;
            if (Call(link, kCmdSend, &hello, nullptr) != kDriverOk) {
                CloseAfterFailure(link, kLinkHelloFailed);
                return kEventLost;
            }
            record.helloPending = true;
            return kEventNone;
        }
        case kEventData:
            return record.helloPending ? ReceiveHelloAnswer(link) : kEventData;
        case kEventLost:
            // The error is fetched and the connection dropped while the record still has its
            // handle; Free must come last.
            TakeDriverError(link);
            Call(link, kCmdDisconnect, nullptr, nullptr);
            Free(record);
            return kEventLost;
        default:
            return event;
    }
}

LONG LinkClose(int link) {
    if (!ValidLink(link)) return kDriverFailed;
    LinkRecord& record = g_link.links[link];
    if (record.handle < 0) {
        // Already closed (a lost link): the error that closed it stays for the caller to read.
        if (!record.errorPending) {
            // RecordError sets class 6, so the 8 has to be written after it.
            RecordError(record, kCodeNotIdle);
            record.errorClass = 8;
        }
        return kDriverFailed;
    }
    // The link is freed whatever the driver answers; a failed disconnect only shows in the result
    // and the stored error.
    const LONG result = Call(link, kCmdDisconnect, nullptr, nullptr);
    if (result != kDriverOk) TakeDriverError(link);
    Free(record);
    return result;
}

// Reading consumes the error. With state 0 the link is also disconnected and freed, so a caller
// that gets 4 must not go on using it. Record 0 is exempt, since it is not a link.
LONG LinkError(int link, ErrorRecord& error) {
    if (link < 0 || link > kLinks) return kDriverFailed;
    LinkRecord& record = g_link.links[link];
    if (!record.errorPending && record.handle > 0) TakeDriverError(link);
    error = ErrorRecord{record.state, record.errorClass, record.errorCode, 0};
    record.errorPending = false;
    if (record.state == 0 && link != 0) {
        if (record.handle > 0) Call(link, kCmdDisconnect, nullptr, nullptr);
        Free(record);
        return 4;
    }
    return 0;
}

LONG LinkSetCallback(int link, LinkCallback callback) {
    if (link < 0 || link > kLinks) return -1;
    LinkRecord& record = g_link.links[link];
    record.callback = callback;
    if (callback != nullptr && record.pendingEvent != kEventNone) callback(link);
    return 0;
}

int LinkDriverHandle(int link) {
    return ValidLink(link) && g_link.links[link].handle > 0 ? g_link.links[link].handle : 0;
}

WORD LinkErrorCode(int link) { return link >= 0 && link <= kLinks ? g_link.links[link].errorCode : 0; }

}  // namespace qy::hct
