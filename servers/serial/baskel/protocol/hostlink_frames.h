#pragma once
// Host Link frames: the frame check sequence, the commands (read, write, force, mode change, abort, the
// initialisation string), the layout of multi-frame replies and the splitting of long writes, and the
// encoding of values on the wire. Pure functions over values: thread-safe.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"
#include "servers/serial/baskel/protocol/hostlink_item.h"

namespace qy::hostlink {

// The exclusive-or of the characters of text as two upper-case hex digits, high nibble first.
std::string Fcs(std::string_view text);
// The FCS of frame's first n characters equals characters n and n+1, exactly (lower-case digits fail).
bool CheckFcs(std::string_view frame, std::size_t n) noexcept;

// "@", the unit as two digits, header, text, FCS, "*\r": one whole command frame.
std::string CommandFrame(int unit, std::string_view header, std::string_view text);
// A word address or count as four decimal digits (callers keep them within 0..9999).
std::string Operand(long value);

std::string ReadCommand(int unit, Area area, long word, long count);  // 17 characters
std::string MonitorCommand(int unit);                                 // "@uuSC02", FCS, "*\r"
std::string AbortCommand(int unit);                                   // "@uuXZ", FCS, "*\r"
// "@**\r" and its terminating zero byte: 5 bytes, answered by nothing.
std::string_view InitializationString() noexcept;

// Characters of a reply frame (or of a frame's head), and what it carries.
constexpr std::size_t kReplyHead = 7;   // "@", unit, header, end code
constexpr std::size_t kShortReply = 11; // a head, FCS, "*\r": no data
struct ReplyFrame {
    std::size_t size;        // every character of the frame
    std::size_t dataOffset;  // kReplyHead in the first frame, else 0
    std::size_t dataLength;
    bool last;               // ends with "*\r" (trailer 4) rather than CR (trailer 3)
};
// The frames a controller sends for dataChars characters of data (element count times CharsPerElement).
std::vector<ReplyFrame> ReplyFrames(ItemKind kind, std::size_t dataChars);

// How a bit item is written: KS, KR (or the FK mask with the bit "3" or "2"), or the force cancel KC.
enum class BitAction { Set, Reset, Cancel };
// A boolean true (first 16-bit value 0xFFFF) sets; otherwise the first byte of the value neither 0 nor 1
// cancels, and else the first 16-bit value sets (non-zero) or resets.
BitAction BitActionOf(std::span<const BYTE> value) noexcept;
// The single frame of a bit write; forceMode 0 uses the multiple-point force with a 16-character mask (bit 15
// first). Empty when the area has no such force header.
std::string BitWriteFrame(int unit, Area area, long word, int bit, long forceMode, BitAction action);

// The data text of a word or flag write: "%04X" per word ("%04d" in PV, where a value above 9999 gives 32910
// and no text), one digit per flag (any non-zero value is "1"). 0 on success.
DWORD EncodeWriteData(Area area, ItemKind kind, std::span<const std::uint16_t> values, std::string& out);
// The frames of a word or flag write of data: a first frame of "@", unit, write header and word, then the
// data spread as the continuation rules give; every frame but the last ends with FCS and CR.
// Where a flag write's last frame would carry no data (119 + 125k flags), the frame before it gives its last
// flag to it, so no frame ever goes out empty.
std::vector<std::string> WriteFrames(int unit, Area area, long word, ItemKind kind, std::string_view data);
// The number of frames a write of `elements` elements of kind takes (1 for a bit item).
std::size_t WriteFrameCount(ItemKind kind, std::size_t elements);

// One element of a reply: four hex digits (PV: four decimal digits) or one flag character. False for
// characters that are not digits of the expected kind.
bool DecodeElement(Area area, ItemKind kind, std::string_view chars, std::uint16_t& out) noexcept;

}  // namespace qy::hostlink
