#pragma once
// The ASCII frames of one Mitsubishi read and one write, their sum check and the data characters.
//
//   read request   ENQ station(2) pc(2) "BR"|"WR" wait(1) address(5) count(2) sum(2)       17 characters
//   write request  ENQ station(2) pc(2) "BW"|"WW" wait(1) address(5) count(2) data(n) sum(2)
//   read reply     STX station(2) pc(2) data(n) ETX sum(2)
//   write reply    ACK station(2) pc(2)            refusal  NAK station(2) pc(2) code(2)
//   acknowledgement of a read reply: ACK station(2) pc(2)
//
// A sum check is the byte sum, modulo 256, of every character after the leading control character up to
// the sum, as two upper-case hexadecimal digits. Data: one character per bit ('1' or '0'), four hexadecimal
// digits per 16-bit value, eight per 32-bit value, most significant first.
//
// Pure functions over their arguments: thread-safe.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/oleauto.h"
#include "platform/win32/types.h"

namespace qy::mitsubishi {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kEnq = 0x05;
inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;

// The largest element count a request's two count digits carry.
inline constexpr long kMaxWireCount = 255;

// The low `digits` hexadecimal digits of value, upper case.
std::string ToHexDigits(std::uint32_t value, int digits);

// The two sum characters of chars.
std::string MitsubishiSumCheck(std::string_view chars);

// The fields every request of an item carries.
struct RequestHeader {
    std::string station;  // two characters
    std::string pc;       // two characters
    bool bits = false;    // 'B' commands, else 'W'
    int wait = 0;         // milliseconds, sent in tens as one digit
    std::string address;  // five characters
    long count = 1;       // 1 to kMaxWireCount
};

std::string BuildReadRequest(const RequestHeader& header);
// The write request with its data characters and sum.
std::string BuildWriteFrame(const RequestHeader& header, std::string_view data);
std::string BuildAckFrame(std::string_view station, std::string_view pc);

// How a data type's values travel: characters per element on the line, and bytes per value in a caller's
// buffer (a bit as a 16-bit 0 or 1). VT_BOOL 1 and 2, VT_UI4 8 and 4, every other type 4 and 2.
struct ValueForm {
    std::size_t chars;
    std::size_t bytes;
};
ValueForm ValueFormOf(VARTYPE vt) noexcept;

// The data characters of count values read from values (native byte order, ValueFormOf(vt).bytes each);
// values missing at the end of a short buffer count as 0.
std::string EncodeData(VARTYPE vt, std::span<const BYTE> values, std::size_t count);

// The values of a reply's data characters, ValueFormOf(vt).bytes each in native byte order: a bit is 0 for
// '0' and 1 for any other character; a value is its hexadecimal digits. Nothing when a value's
// characters are not all hexadecimal digits or the characters are no whole number of values.
std::optional<std::vector<BYTE>> DecodeData(VARTYPE vt, std::string_view chars);

}  // namespace qy::mitsubishi
