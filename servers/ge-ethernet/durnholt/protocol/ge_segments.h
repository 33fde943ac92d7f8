#pragma once
// The controller's memory segments as items name them, and the data kinds that item VARTYPEs select: the
// segment key ("%R", "%I:BIT") gives the segment selector (the one-byte code every toolkit read and write
// names the segment by), its unit (16-bit word, byte or bit) and the native VARTYPE a validation reports; the
// item's VARTYPE gives the toolkit data kind, whose bits per element set the size of a read.
// Pure tables built at compile time: thread-safe.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::ge {

enum class SegmentUnit { Word, Byte, Bit };

struct Segment {
    std::string_view key;  // upper case, as an item string names it
    BYTE selector;
    SegmentUnit unit;
    VARTYPE native;
};

// The segment of an upper-case key; nothing for any other text.
std::optional<Segment> FindSegment(std::string_view key) noexcept;

struct DataKind {
    BYTE kind;         // the toolkit's data kind
    unsigned bits;     // bits of one element on the wire
    DWORD hostBytes;   // bytes of one element in a caller's buffer (the VARTYPE's element size)
};

// The data kind of one of the eight accepted VARTYPEs (VT_I1, VT_I2, VT_I4, VT_UI1, VT_UI2, VT_UI4, VT_R4,
// VT_BOOL); nothing for any other.
std::optional<DataKind> DataKindOf(VARTYPE type) noexcept;

// Offsets run from 0 to 32767 in the segment's own unit: no read or write reaches past unit 32768.
constexpr std::int64_t kSegmentUnits = 32768;

// The units a read of count elements of kind covers in a segment of unit: the bit total rounded up to whole
// words or bytes, or the bits themselves. 64-bit, so no count can wrap it.
std::int64_t UnitsOf(SegmentUnit unit, unsigned bitsPerElement, std::int64_t count) noexcept;

}  // namespace qy::ge
