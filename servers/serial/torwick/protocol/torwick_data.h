#pragma once
// How an item's data look on the wire and to the caller. Words and double words travel most significant
// byte first and reach the caller in the machine's order (every element reversed); bytes pass unchanged; a
// bit item hands over the one bit its text names, from the first two bytes read, as a 16-bit 1 or 0.
// Pure functions: thread-safe.
#include <span>

#include "servers/serial/torwick/protocol/torwick_address.h"
#include "servers/serial/torwick/protocol/torwick_frame.h"

namespace qy::torwick {

// What the caller gets for the item from the wire bytes read for it. Missing wire bytes count as 0.
Bytes WireToCaller(const TorwickItem& item, std::span<const BYTE> wire);

// The item's byteCount bytes to send from the caller's data: as many as the caller has (zeros after them),
// every element reversed.
Bytes CallerToWire(const TorwickItem& item, std::span<const BYTE> caller);

// Bit b of a word read as two bytes: bit 0 is the most significant bit of the first byte.
bool WordBit(std::span<const BYTE> word, BYTE bit) noexcept;

}  // namespace qy::torwick
