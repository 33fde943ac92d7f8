#pragma once
// One Torwick transaction over an abstract line, and a device's retry rule. The line is the only seam to a
// port: the device server puts its serial manager behind it, tests a scripted one.
//
// Threads: a transaction runs on the one thread that owns the line (the communication manager's worker);
// nothing here locks.
#include <span>

#include "servers/kit/byte_transport.h"
#include "servers/kit/failure_count.h"
#include "servers/serial/torwick/protocol/torwick_frame.h"

namespace qy::torwick {

// The line: the units' one byte transport.
using TorwickLine = kit::ByteTransport;

// Purges, sends the request and reads the reply through reader, exactly the bytes of one frame; returns
// the send's or receive's failure, else the reader's verdict for the slave. The caller purges after a
// failure (a reply refused early may still be arriving).
DWORD RunTorwickExchange(TorwickLine& line, std::span<const BYTE> request, ReplyReader& reader, BYTE slave);

// Failed transactions of a device since its last good reply: the retry count's worth of failures in a row
// are reported with their own status, every later one as the device being offline.
using FailureCounter = kit::FailureCount;

}  // namespace qy::torwick
