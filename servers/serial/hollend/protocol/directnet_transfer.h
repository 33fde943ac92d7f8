#pragma once
// DirectNET transactions over an abstract line: the enquiry and the header, each sent again on NAK; the
// data blocks, each acknowledged (a block is sent or read again on NAK or a wrong LRC); the end of
// transmission. The line is the only seam to a port: the device server puts its serial manager behind
// it, tests a scripted one.
//
// Retries: r from the device settings; a frame is sent at most r + 1 times and a block read at most r + 1
// times. A transaction keeps no state between calls: every one starts with the enquiry, and every one
// ends with the master's EOT, which also resets the slave after a failure. A failure (a port status, a
// time-out, an answer that is neither ACK nor NAK, NAK or a wrong LRC on the last try: 32823) purges the
// line, sends EOT and returns the status at once.
//
// Threads: everything runs on the one thread that owns the line (the communication manager's worker).
#include <cstdint>
#include <span>

#include "platform/win32/types.h"
#include "servers/kit/byte_transport.h"
#include "servers/serial/hollend/protocol/directnet_frames.h"

namespace qy::dnet {

// The line: the units' one byte transport.
using DirectNetLine = kit::ByteTransport;

inline constexpr DWORD kStatusIoFailed = 32823;
inline constexpr DWORD kStatusTimeout = 32828;

// Reads out.size() bytes (the request's byte count) into out. On failure out holds what was accepted.
DWORD ReadTransfer(DirectNetLine& line, const Request& request, std::uint16_t retries, std::span<BYTE> out);

// Sends data (the request's byte count) in blocks.
DWORD WriteTransfer(DirectNetLine& line, const Request& request, std::uint16_t retries, std::span<const BYTE> data);

}  // namespace qy::dnet
