#pragma once
// The TCP/IP transport driver: 64 connections to controllers' port 18245 over non-blocking sockets, each
// moving messages of a 56-byte header and the data it announces. Commands in the driver numbering
// (transport_records.h); a result of kDriverFailed leaves its error in the connection's record (record 0
// for a connect), fetched with kCmdGetError.
// Not thread-safe: the link layer's call gate admits one command at a time.
#include "platform/win32/types.h"
#include "servers/ge-ethernet/toolkit/settings_file.h"
#include "servers/ge-ethernet/toolkit/transport_records.h"

namespace qy::hct {

inline constexpr WORD kControllerPort = 18245;

// in / out by command: poll (out: WORD state; result the pending event), connect (in: AddressRecord, out:
// WORD handle), send (in: MessageRecord), receive (in and out: MessageRecord), disconnect, get error (out:
// ErrorRecord).
LONG TcpDriverEntry(int command, int handle, void* in, void* out);

// One wait of up to waitMs for the connection to become readable (or, with watchWritable, to finish
// connecting); sets the pending event. Nothing when the connection has no socket or an event is pending.
void TcpPoll(int handle, DWORD waitMs, bool watchWritable);

// Waits up to waitMs for the connection to have bytes to read, without touching its pending event (for a
// receive that continues a message).
void TcpWaitReadable(int handle, DWORD waitMs);

// How long a send waits for the socket to take more bytes before the connection is given up (the request
// time-out of the settings file).
void TcpSetSendTimeout(DWORD ms);

// Forgets every connection, closing their sockets (a fresh process's table).
void TcpDriverReset();

}  // namespace qy::hct
