#pragma once
// The CRC-16 of Modbus RTU (reflected polynomial 0xA001, initial value 0xFFFF). On the wire it follows the
// frame low-order byte first, unlike every other multi-byte field. Pure functions: thread-safe.
#include <span>
#include <vector>

#include "platform/win32/types.h"

namespace qy::modbus {

using Bytes = std::vector<BYTE>;

WORD ModbusCrc(std::span<const BYTE> bytes) noexcept;

// Appends the CRC of everything in frame, low-order byte first.
void AppendCrc(Bytes& frame);

// True when frame is at least three bytes long and its last two bytes are the CRC of the bytes before them.
bool CrcMatches(std::span<const BYTE> frame) noexcept;

}  // namespace qy::modbus
