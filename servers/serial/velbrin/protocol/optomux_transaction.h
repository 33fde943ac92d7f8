#pragma once
// Optomux transfers over an abstract line: the acknowledgement, a read and a write transaction, the
// position configuration a unit needs once after each power-up clear, and the attempts with their retry
// rule. The line is the only seam to a port: the device server puts its serial manager behind it, tests a
// scripted one.
//
// Threads: everything runs on the one thread that owns the line (the communication manager's worker); the
// configured-positions word it updates belongs to that thread too. Nothing here locks.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/win32/types.h"
#include "servers/kit/byte_transport.h"

namespace qy::optomux {

// The line: the units' one byte transport.
using OptomuxLine = kit::ByteTransport;

// Reads the first reply character: "A" gives 0; "N" reads the code and its terminator and gives 32896 +
// code; any other character 32996; a failed read its status.
DWORD ReadOptomuxAck(OptomuxLine& line);

// Sends frame, takes the acknowledgement, then reads dataLength + 3 characters (data, checksum, terminator)
// in one read. The checksum is checked first (32904), then parse is handed the data characters and its
// non-zero status ends the transaction, then the terminator is checked (32997).
DWORD ReadTransaction(OptomuxLine& line, std::string_view frame, std::size_t dataLength,
                      const std::function<DWORD(std::string_view data)>& parse);

// Sends frame, takes the acknowledgement and its terminator.
DWORD WriteTransaction(OptomuxLine& line, std::string_view frame);

// Configures on the unit the positions of mask that configured does not hold yet: after a purge, a power-up
// clear when nothing is configured, the positions as inputs or outputs by module type, and for temperature
// types the probe type; each request is acknowledged and followed by a purge. On success configured takes
// mask; on a failure it is left as it was and the failure is returned.
// Whether a unit reads a position it was never told about as "?" is the unit's business: the server never
// reads one, since every position is configured before its first transfer and again after each clear.
DWORD ConfigurePositions(OptomuxLine& line, WORD address, std::int32_t moduleType, WORD mask, WORD& configured);

// Runs transaction at most retryCount + 1 times, purging the line before each: a checksum failure on either
// side (32898, 32904) is tried again; a power-up-clear request (32896) empties configured and reconfigures
// the item's positions before trying again; any other status ends the attempts. Returns the last status.
DWORD RunAttempts(OptomuxLine& line, std::int32_t retryCount, const std::function<DWORD()>& transaction,
                  const std::function<void()>& reconfigure);

}  // namespace qy::optomux
