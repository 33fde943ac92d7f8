#pragma once
// The serial line as the S5 procedures see it, and the byte-level steps they are written in. The line is
// the only seam to a port: the device server puts its serial manager behind it, tests a scripted one.
//
// The steps throw LineFailure with the port's status (32828 when a byte did not come in time); each
// procedure catches it at its top and ends the exchange with that status.
//
// Threads: an exchange runs on the one thread that owns the line (the communication manager's worker).
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/win32/types.h"
#include "servers/kit/byte_transport.h"

namespace qy::s5 {

inline constexpr std::uint8_t kSTX = 0x02;
inline constexpr std::uint8_t kETX = 0x03;
inline constexpr std::uint8_t kEOT = 0x04;
inline constexpr std::uint8_t kACK = 0x06;
inline constexpr std::uint8_t kDLE = 0x10;
inline constexpr std::uint8_t kNAK = 0x15;

inline constexpr DWORD kStatusTimeout = 32828;
inline constexpr DWORD kStatusLineFailed = 32830;
inline constexpr DWORD kStatusGeneralFailure = 32800;

// The line: the units' one byte transport.
using S5Line = kit::ByteTransport;

// An exchange step that failed: the status the exchange ends with.
struct LineFailure {
    DWORD status;
};

void SendByte(S5Line& line, std::uint8_t byte);
void SendBlock(S5Line& line, std::span<const std::uint8_t> bytes);
void SendBlock(S5Line& line, std::initializer_list<std::uint8_t> bytes);
std::uint8_t ReadByte(S5Line& line);
void ReadBlock(S5Line& line, std::span<std::uint8_t> bytes);
// Reads bytes.size() bytes and throws `status` unless they are exactly these.
void Expect(S5Line& line, std::initializer_list<std::uint8_t> bytes, DWORD status);

// Sends the bytes with every DLE doubled.
void SendStuffed(S5Line& line, std::span<const std::uint8_t> bytes);

// XOR of the bytes that are not DLE: over a doubled text this equals the XOR of every byte on the wire, the
// two copies of a DLE cancelling out.
std::uint8_t ComputeBCC(std::span<const std::uint8_t> bytes) noexcept;

// Reads a DLE-doubled telegram into buffer up to its closing DLE ETX and returns the bytes stored (DLE DLE
// stores one DLE). A DLE followed by anything else ends it with 0. A byte that would go beyond the buffer
// throws 32830 before it is stored, so a telegram that never closes cannot overrun it.
std::size_t ReceiveTelegram(S5Line& line, std::span<std::uint8_t> buffer);

}  // namespace qy::s5
