/*
 * Resolves an item's segment key and its VARTYPE by scanning two small constant tables, and turns
 * an element count into segment units. The two lookups are independent: a segment's native type
 * does not restrict which data kind may be used with it. UnitsOf brings them together, taking the
 * unit from the segment and the bits per element from the kind.
 */
#include "servers/ge-ethernet/durnholt/protocol/ge_segments.h"

#include <array>

#include "platform/com/oleauto.h"

namespace qy::ge {
namespace {

// "%S" and "%SC" are different segments: keys are compared whole, never by prefix.
constexpr std::array<Segment, 21> kSegments{{
    {"%R", 8, SegmentUnit::Word, VT_I2},          {"%AI", 10, SegmentUnit::Word, VT_I2},
    {"%AQ", 12, SegmentUnit::Word, VT_I2},        {"%I", 16, SegmentUnit::Byte, VT_I1},
    {"%Q", 18, SegmentUnit::Byte, VT_I1},         {"%T", 20, SegmentUnit::Byte, VT_I1},
    {"%M", 22, SegmentUnit::Byte, VT_I1},         {"%SA", 24, SegmentUnit::Byte, VT_I1},
    {"%SB", 26, SegmentUnit::Byte, VT_I1},        {"%SC", 28, SegmentUnit::Byte, VT_I1},
    {"%S", 30, SegmentUnit::Byte, VT_I1},         {"%G", 56, SegmentUnit::Byte, VT_I1},
    {"%I:BIT", 70, SegmentUnit::Bit, VT_BOOL},    {"%Q:BIT", 72, SegmentUnit::Bit, VT_BOOL},
    {"%T:BIT", 74, SegmentUnit::Bit, VT_BOOL},    {"%M:BIT", 76, SegmentUnit::Bit, VT_BOOL},
    {"%SA:BIT", 78, SegmentUnit::Bit, VT_BOOL},   {"%SB:BIT", 80, SegmentUnit::Bit, VT_BOOL},
    {"%SC:BIT", 82, SegmentUnit::Bit, VT_BOOL},   {"%S:BIT", 84, SegmentUnit::Bit, VT_BOOL},
    {"%G:BIT", 86, SegmentUnit::Bit, VT_BOOL},
}};

struct KindRow {
    VARTYPE type;
    DataKind kind;
};
// VT_BOOL is the one row whose wire and host sizes differ: one bit on the wire, two bytes in the
// caller's buffer. A buffer size must therefore come from hostBytes, not from bits / 8.
constexpr std::array<KindRow, 8> kKinds{{
    {VT_I1, {1, 8, 1}},  {VT_I2, {2, 16, 2}},  {VT_I4, {3, 32, 4}}, {VT_UI1, {4, 8, 1}},
    {VT_UI2, {5, 16, 2}}, {VT_UI4, {6, 32, 4}}, {VT_R4, {7, 32, 4}}, {VT_BOOL, {9, 1, 2}},
}};

}  // namespace

std::optional<Segment> FindSegment(std::string_view key) noexcept {
    for (const Segment& segment : kSegments) {
        if (segment.key == key) return segment;
    }
    return std::nullopt;
}

std::optional<DataKind> DataKindOf(VARTYPE type) noexcept {
    for (const KindRow& row : kKinds) {
        if (row.type == type) return row.kind;
    }
    return std::nullopt;
}

std::int64_t UnitsOf(SegmentUnit unit, unsigned bitsPerElement, std::int64_t count) noexcept {
    const std::int64_t bits = count * static_cast<std::int64_t>(bitsPerElement);
    switch (unit) {
        // Adding 15 before dividing rounds up: three VT_UI1 elements are 24 bits, (24 + 15) / 16 =
        // 2 words. A count of zero still gives 0.
        case SegmentUnit::Word: return (bits + 15) / 16;
        case SegmentUnit::Byte: return (bits + 7) / 8;
        case SegmentUnit::Bit: return bits;
    }
    return bits;
}

}  // namespace qy::ge
