#pragma once
// The link layer: one link per session (indices 1..64; record 0 holds errors of opens that got no link),
// opened from a port and a device name of the settings file, carrying messages through the call gate into
// the transport driver of the port's TYPE (only TCP/IP is switched on). It runs the connection handshake:
// the hello when the connection is up, and the controller's answer before the link is reported up.
// Not thread-safe: the session layer's gate admits one caller at a time.
#include <array>

#include "platform/win32/types.h"
#include "servers/ge-ethernet/toolkit/settings_file.h"
#include "servers/ge-ethernet/toolkit/transport_records.h"

namespace qy::hct {

constexpr int kLinks = 64;

using LinkCallback = void (*)(int link);

// Clears the tables and switches on TCP/IP alone; 0.
LONG LinkInit();
// kDriverOk with *link set and the four link-address bytes of the session filled, or kDriverFailed with the
// error in record 0 (kLinkBadAddress, kLinkNoType, kLinkUnknownType, kLinkNoRecord, or the driver's).
LONG LinkOpen(int* link, const NameBlock& names, BYTE* linkAddress);
// Where the link writes the session's link address when the controller answers the hello (the session
// table's four bytes, which outlive the link).
void LinkAttachAddress(int link, BYTE* linkAddress);
// On return the header's bytes 2..3 hold the sequence number that went out.
LONG LinkSend(int link, MessageRecord& message);
// The header and the data received go into the caller's record and buffer (at most its capacity).
LONG LinkReceive(int link, MessageRecord& message);
// kEventNone, kEventUp, kEventData, kEventLost, or kEventFailure.
int LinkPoll(int link);
LONG LinkClose(int link);
// Fetches the link's error (the pending one, else the driver's); returns 4 and frees the link when the
// connection state in it is 0.
LONG LinkError(int link, ErrorRecord& error);
// 0, or -1 for a link above 64; a pending event runs the callback at once.
LONG LinkSetCallback(int link, LinkCallback callback);
// The driver's connection index of the link (for waits in TcpPoll), or 0 when the link is free.
int LinkDriverHandle(int link);
// The error code last recorded on a link (kept after the link is freed).
WORD LinkErrorCode(int link);

// The call gate: one command at a time into the transport's driver; kDriverBusy when another command
// holds the gate for more than 4 ms; kDriverFailed when the transport is not switched on.
LONG DriverCall(int transport, int command, int link, int handle, void* in, void* out);

}  // namespace qy::hct
