#pragma once
// A Torwick item address: "%" + area + size + number part ("%MW0", "%IB3.1", "%QD12", "%MX10.3"), and what
// it resolves to. The protocol addresses memory in half-bytes ("units"): word w starts at unit 4w, and an
// item's byte count is (end - start + 1) / 2. The area's window base is added to start and end; an end
// beyond the window's top is refused. The numbers are combined at full width, so a word number or count
// too large for the window is refused rather than wrapped around to another address in 16 bits.
//
//   area  window            access        size  number  start      end (inclusive)   VARTYPE  bytes
//   I     0xE000-0xEFFF     0 read-only   B     w.h     4w + 2h    start + 2n - 1    VT_UI1   n
//   M     0x0000-0xDFFF     2             W     w       4w         start + 4n - 1    VT_UI2   2n
//   Q     0xF000-0xFFFF     2             D     w       4w         start + 8n - 1    VT_UI4   4n
//                                         X     w.b     4w         start + 2n + 1    VT_BOOL  n + 1
//
// h is 0 or 1, b 0 to 15; X items are read-only in every area and their bit is applied to the data read
// (bit 0 is the most significant bit of the word's first byte). Letters are upper case; nothing may follow
// the number part.
//
// Pure functions with no framework types, so the address code can be driven alone: thread-safe.
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::torwick {

inline constexpr WORD kAccessReadOnly = 0;
inline constexpr WORD kAccessReadWrite = 2;

// The three windows of the address space.
inline constexpr WORD kMemoryBase = 0x0000;
inline constexpr WORD kMemoryTop = 0xDFFF;
inline constexpr WORD kInputBase = 0xE000;
inline constexpr WORD kInputTop = 0xEFFF;
inline constexpr WORD kOutputBase = 0xF000;
inline constexpr WORD kOutputTop = 0xFFFF;

struct TorwickItem {
    WORD start = 0;      // first unit, window base included
    WORD end = 0;        // last unit, inclusive
    DWORD byteCount = 0;  // (end - start + 1) / 2
    VARTYPE vt = 0;      // VT_UI1, VT_UI2, VT_UI4 or VT_BOOL
    WORD access = kAccessReadOnly;
    BYTE bit = 0;        // X items: the bit the item reads

    friend bool operator==(const TorwickItem&, const TorwickItem&) = default;
};

// 0 with item filled, or 32819 for any syntax or range failure and for an element count of 0.
DWORD ParseTorwickAddress(std::string_view text, DWORD count, TorwickItem& item);

// The check behind ValidateIOPoint: vt and access are set to 0 first; 32800 for an empty text or device
// name (the device is not looked up), else ParseTorwickAddress's status, and on 0 the item's VARTYPE and
// access.
DWORD CheckTorwickItem(std::string_view device, std::string_view text, DWORD count, VARTYPE& vt, WORD& access);

// The byte item that reads the units from start on: "%MBw.h", "%IBw.h" or "%QBw.h" with w and h of start
// within its window.
std::string ByteItemText(WORD start);

// The bytes of an element of the VARTYPE (1, 2, 4 for VT_UI1, VT_UI2, VT_UI4), else 0.
DWORD ElementSize(VARTYPE vt) noexcept;

}  // namespace qy::torwick
