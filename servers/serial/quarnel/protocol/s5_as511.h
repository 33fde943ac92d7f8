#pragma once
// Memory reads and writes over the controller's programming port (AS511). Each function is one dialogue:
//
//   us: STX          them: DLE ACK
//   us: function     them: STX            (04 read memory, 03 write memory, 1A block address)
//   us: DLE ACK      them: 16 DLE ETX
//   us: DLE ACK + the function's parameters + DLE EOT
//                    them: DLE ACK STX
//   us: DLE ACK      them: the answer (read: a telegram of 5 leading bytes and the data up to DLE ETX)
//   ...              them: STX, then 12 DLE ETX after our DLE ACKs; our DLE ACK ends it.
//
// Parameters: read memory the start and end addresses (high byte first, as they are: the controller takes
// them by position, so they are not doubled); write memory the start address and the data, doubled;
// block address the block type 01 and the block number, doubled.
//
// Data blocks are found by asking the controller for their address; the answer is kept per device (the
// BlockCache) until a look-up fails. An item's bytes must lie wholly within its block: data word w and n
// bytes need 2w + n <= 2 x the block's length in words, else 32926 without a transfer.
//
// Pure protocol code over a line (s5_line.h): thread-compatible, one exchange at a time per line.
#include <cstdint>
#include <span>

#include "platform/win32/types.h"
#include "servers/serial/quarnel/protocol/s5_line.h"

namespace qy::s5 {

inline constexpr std::uint8_t kReadMemory = 0x04;
inline constexpr std::uint8_t kWriteMemory = 0x03;
inline constexpr std::uint8_t kReadBlockAddress = 0x1A;
// The leading bytes of a memory read's answer, before the data.
inline constexpr std::size_t kReadLeadBytes = 5;

// The device's last data-block look-up: block 0, start 0, length 0 when none succeeded (so block 0 is never
// asked for and any access to it is refused).
struct BlockCache {
    std::uint8_t block = 0;
    std::uint16_t start = 0;
    std::uint16_t words = 0;  // data words after the block's five-word header

    friend bool operator==(const BlockCache&, const BlockCache&) = default;
};

// Where an item's bytes are: a data block's word, or an absolute byte address.
struct MemoryTarget {
    bool dataBlock = false;
    std::uint8_t block = 0;
    std::uint8_t word = 0;
    std::uint16_t address = 0;  // absolute
    std::uint64_t bytes = 0;
};

// Reads target.bytes bytes into out, which must be exactly that long (else 32897 after the dialogue).
// Returns 0, or 32897 a handshake out of place, 32926 no such block or bytes beyond it (or beyond the
// address space), or the line's status.
DWORD As511Read(S5Line& line, BlockCache& cache, const MemoryTarget& target, std::span<std::uint8_t> out);
// Writes data (target.bytes bytes) at the target. Statuses as for a read.
DWORD As511Write(S5Line& line, BlockCache& cache, const MemoryTarget& target, std::span<const std::uint8_t> data);

}  // namespace qy::s5
