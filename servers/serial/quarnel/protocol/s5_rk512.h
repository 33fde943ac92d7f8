#pragma once
// Fetch and send telegrams under the 3964 and 3964(R) procedures. One exchange, never repeated:
//
//   us: STX                          them: DLE
//   us: header [data] DLE ETX [BCC]  them: DLE, then STX to open the reply
//   us: DLE                          them: reply DLE ETX [BCC]
//   us: DLE (NAK for a bad reply)
//
// The header is ten bytes: 00 00, 'E' (fetch) or 'A' (send), the area letter, the block and data word (or
// the number's high and low byte), the unit count high and low, FF FF. Header and data go out with every
// DLE doubled; the block check character of 3964(R) is the XOR of every byte sent from the header to ETX.
// A reply opens with 00 00 00 and an error number; a non-zero byte among the four gives 32906 + the error
// number.
//
// Pure protocol code over a line (s5_line.h): thread-compatible, one exchange at a time per line.
#include <array>
#include <cstdint>
#include <span>

#include "platform/win32/types.h"
#include "servers/serial/quarnel/protocol/s5_line.h"

namespace qy::s5 {

using TelegramHeader = std::array<std::uint8_t, 10>;

inline constexpr std::uint8_t kFetch = 'E';
inline constexpr std::uint8_t kSend = 'A';
// The longest reply telegram a fetch takes in, its four header bytes included.
inline constexpr std::size_t kLargestReply = 2048;

TelegramHeader BuildTelegramHeader(std::uint8_t command, std::uint8_t areaLetter, std::uint8_t high, std::uint8_t low,
                                   std::uint16_t unitCount) noexcept;

// A fetch: out receives the reply's data, which must be exactly out.size() bytes (else 32906). Returns 0,
// or the status the exchange ended with: 32897 a handshake byte out of place, 32901 a bad block check, 32906
// (+ n) the reply's verdict, 32800 a reply broken by a DLE that is neither doubled nor closing, or the line's
// status.
DWORD FetchTelegram(S5Line& line, bool blockCheck, const TelegramHeader& header, std::span<std::uint8_t> out);

// A send of data behind the header. The reply is four header bytes and DLE ETX [BCC]: its block check is
// 32897 when it fails. An error number of 0x10 is taken doubled or not (both are met: the reply is a
// telegram like any other, yet its header is short enough to be sent raw).
DWORD SendTelegram(S5Line& line, bool blockCheck, const TelegramHeader& header, std::span<const std::uint8_t> data);

}  // namespace qy::s5
