/*
 * Decides how items are gathered into blocks. A table gives the most elements per protocol,
 * equipment kind and standard type, and a factor gives the address units an element spans beyond
 * its first; GetBlockLimits returns both, ready to be passed to a merge call for each candidate.
 * Image mode applies protocol rules before the span test, local mode the type and span tests
 * alone. The block lives in the caller's start and length, which change only when a merge answers
 * TRUE.
 */
#include "servers/vendor/applicom/protocol/applicom_blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

namespace qy::applicom {
namespace {

// The position here is the column in every LimitRow, so the two orders must stay in step: 4190 is
// at index 3, and protocol 29 with kind 2 therefore gets limits[3], 200.
constexpr std::array<int, 11> kStandardTypes{4099, 4100, 4186, 4190, 4200, 4202, 4101, 4102, 4197, 4103, 4104};

struct LimitRow {
    std::initializer_list<int> protocols;
    int firstKind;
    int lastKind;
    std::array<WORD, 11> limits;  // by kStandardTypes; protocol 18's float entry is worked out by address
};

// A protocol may have several rows, but their kind ranges do not overlap, so the order of rows
// does not matter. A new row must keep to that, since RowOf takes the first match.
const LimitRow kRows[] = {
    {{0, 3, 8, 13, 20, 21, 22, 23, 46, 48, 49, 50, 51, 52}, 0, 0, {2048, 2048, 2048, 256, 256, 256, 128, 128, 128, 64, 64}},
    {{1}, 0, 0, {2048, 2048, 2048, 256, 256, 256, 125, 128, 128, 62, 62}},
    {{6, 41}, 0, 0, {496, 16, 16, 120, 128, 128, 60, 8, 8, 30, 30}},
    {{9}, 0, 0, {1, 1, 1, 1, 1, 1, 128, 1, 1, 64, 64}},
    {{10}, 0, 0, {128, 128, 128, 128, 128, 128, 128, 128, 128, 64, 64}},
    {{11}, 0, 0, {496, 16, 16, 120, 128, 120, 60, 8, 8, 30, 30}},
    {{12}, 0, 4, {496, 496, 496, 64, 64, 64, 32, 496, 496, 32, 16}},
    {{18}, 0, 0, {125, 128, 128, 70, 128, 128, 3, 128, 128, 3, 0}},
    {{29}, 0, 1, {1600, 1600, 1600, 200, 128, 128, 100, 100, 100, 50, 50}},
    {{29}, 2, 2, {1024, 1024, 1024, 200, 128, 128, 100, 100, 100, 50, 50}},
    {{29}, 3, 3, {240, 1, 1, 240, 1, 1, 120, 1, 1, 60, 60}},
    {{29}, 4, 4, {1600, 1600, 1600, 200, 128, 128, 128, 128, 128, 64, 64}},
    {{31}, 0, 3, {2048, 1024, 1024, 256, 128, 128, 128, 128, 128, 64, 64}},
    {{31}, 4, 4, {256, 256, 256, 256, 128, 128, 128, 128, 128, 64, 64}},
    {{32}, 0, 0, {1024, 16, 16, 120, 128, 128, 120, 8, 8, 60, 60}},
    {{32}, 1, 1, {496, 16, 16, 120, 128, 128, 120, 8, 8, 60, 60}},
    {{32}, 2, 2, {1920, 16, 16, 120, 128, 128, 120, 8, 8, 60, 60}},
    {{32}, 3, 4, {1024, 16, 16, 120, 128, 128, 120, 8, 8, 60, 60}},
    {{33}, 0, 0, {2016, 1, 1, 1, 1, 1, 128, 1, 1, 64, 1}},
    {{34, 39}, 0, 2, {2048, 2048, 2048, 1, 1, 1, 128, 128, 128, 64, 64}},
    {{36, 40}, 0, 0, {128, 128, 128, 1, 1, 1, 1, 1, 1, 32, 32}},
    {{37, 38}, 0, 12, {1024, 1024, 1024, 256, 256, 256, 128, 128, 128, 64, 64}},
    {{47}, 0, 0, {1024, 1024, 1024, 1, 1, 1, 128, 128, 128, 64, 64}},
};

// The row of the protocol that covers the kind; null without one.
const LimitRow* RowOf(int protocol, int kind) noexcept {
    for (const LimitRow& row : kRows) {
        if (kind < row.firstKind || kind > row.lastKind) continue;
        for (int p : row.protocols) {
            if (p == protocol) return &row;
        }
    }
    return nullptr;
}

int ColumnOf(int standardType) noexcept {
    const auto* it = std::find(kStandardTypes.begin(), kStandardTypes.end(), standardType);
    return it != kStandardTypes.end() ? static_cast<int>(it - kStandardTypes.begin()) : -1;
}

// Protocols 29 and 31 with some equipment kinds follow rules of their own.
int Remapped(int protocol, int kind) noexcept {
    if (protocol == 29 && kind == 3) return 199;
    if (protocol == 29 && kind == 4) return 198;
    if (protocol == 31 && kind == 4) return 200;
    return protocol;
}

bool In(int value, std::initializer_list<int> set) noexcept { return std::find(set.begin(), set.end(), value) != set.end(); }

// Groups are aligned runs of size addresses: with 16, addresses 16 and 31 share group 1, while 15
// lies in group 0.
bool SameGroup(DWORD a, DWORD b, DWORD size) noexcept { return a / size == b / size; }

// The rules of the remapped protocol P for the block's type T.
bool ProtocolAllows(int p, int t, DWORD start, DWORD address) noexcept {
    if (In(p, {6, 11, 32})) {
        if (In(t, {4100, 8, 4186, 9})) return SameGroup(start, address, 16);
        if (In(t, {4102, 12, 4197, 13})) return SameGroup(start, address, 8);
        return true;
    }
    if (In(p, {8, 29, 31, 46})) {
        if (In(t, {12, 13})) return false;
        if (In(t, {4099, 1}) && address < 0x200000 && !SameGroup(start, address, 4096)) return false;
        if (In(t, {4101, 3, 4103, 4, 4104, 5, 7}) && address < 0x20000 && !SameGroup(start, address, 256)) return false;
        // Types 3, 4, 5 and 7 join only at 256 to 0x1FFFF, the range where AddressFactor gives
        // these protocols its smaller factors. Types 4101, 4103 and 4104 are not held to it.
        if (In(t, {3, 4, 5, 7}) && (address < 256 || address > 0x1FFFF)) return false;
        return true;
    }
    if (p == 12) {
        // Both addresses must lie on the same side of the line: 120 and 124 may join, 124 and 125
        // may not.
        if (In(t, {4101, 3, 7})) return (address <= 124) == (start <= 124);
        return true;
    }
    if (In(p, {34, 39})) return !In(t, {4099, 1}) || SameGroup(start, address, 16384);
    if (p == 198) {
        if (In(t, {4099, 1})) return SameGroup(start, address, 524288);
        if (In(t, {4190, 2, 4101, 3, 4103, 4, 4104, 5, 7})) return SameGroup(start, address, 65536);
        return true;
    }
    if (p == 199) return SameGroup(start, address, 256) && start % 256 != 0 && address % 256 != 0;
    return true;
}

// The lower start and the higher end of block and candidate, stored when the span is at most limit.
BOOL Join(DWORD& start, DWORD& length, DWORD address, std::uint64_t candidateEnd, std::uint64_t limit) noexcept {
    // Sums are 64-bit because start plus length can pass 32 bits. A gap counts in the span: a
    // block at 10 of length 5 and a candidate covering 20 to 23 give start 10 and end 24, a span
    // of 14.
    const std::uint64_t newStart = std::min<std::uint64_t>(start, address);
    const std::uint64_t newEnd = std::max<std::uint64_t>(std::uint64_t{start} + length, candidateEnd);
    // A block must also stay addressable: its end may not pass the 32-bit address space.
    if (newEnd - newStart > limit || newEnd > 0x100000000ULL) return FALSE;
    start = static_cast<DWORD>(newStart);
    length = static_cast<DWORD>(newEnd - newStart);
    return TRUE;
}

}  // namespace

WORD BlockLimit(int protocol, int kind, int standardType, DWORD address) noexcept {
    const LimitRow* row = RowOf(protocol, kind);
    const int column = ColumnOf(standardType);
    if (row == nullptr || column < 0) return 0;
    // Comes before the table read, whose entry for this case is 0 and would mean no grouping.
    if (protocol == 18 && standardType == 4104) return address <= 19999 ? 23 : 14;
    return row->limits[column];
}

int AddressFactor(int protocol, int kind, int standardType, DWORD address) noexcept {
    const int p = Remapped(protocol, kind);
    // Despite the name this also holds above 0x1FFFF. For protocol 8 a 4103 element at address 100
    // gets 3, thus four units, and at address 300 gets 1, thus two.
    const bool low = address < 256 || address > 0x1FFFF;
    if (In(p, {8, 29, 31, 46})) {
        if (In(standardType, {4101, 4102, 4197})) return low ? 1 : 0;
        if (In(standardType, {4103, 4104})) return low ? 3 : 1;
        return 0;
    }
    if (In(p, {34, 39})) return standardType == 4103 ? 1 : 0;
    if (In(p, {36, 198, 199})) return 0;
    if (p == 40) return standardType == 4104 ? 1 : 0;
    if (In(p, {47, 200})) return In(standardType, {4103, 4104}) && address < 0x8200000 ? 1 : 0;
    return In(standardType, {4103, 4104}) ? 1 : 0;
}

BOOL GetBlockLimits(int protocol, int kind, int standardType, DWORD address, WORD& limit, int& factor) noexcept {
    limit = 0;
    factor = 0;
    if (RowOf(protocol, kind) == nullptr) return FALSE;
    limit = BlockLimit(protocol, kind, standardType, address);
    if (limit == 0) return FALSE;
    factor = AddressFactor(protocol, kind, standardType, address);
    return TRUE;
}

BOOL MergeLocalBlock(DWORD& start, DWORD& length, int blockType, DWORD address, DWORD count, int candidateType,
                     DWORD limit) noexcept {
    if (candidateType != blockType) return FALSE;
    return Join(start, length, address, std::uint64_t{address} + count, limit);
}

BOOL MergeImageBlock(DWORD& start, DWORD& length, int blockType, DWORD address, DWORD count, int candidateType,
                     int protocol, int kind, DWORD limit, int factor) noexcept {
    // A factor of -1 would make units 0 and the remainder below a division by zero.
    if (candidateType != blockType || factor < 0) return FALSE;
    // With an odd factor, a block starting at an odd address takes only a candidate whose address
    // equals the factor: with factor 1 and start 101, address 103 is refused although it lies a
    // whole element away.
    if (factor % 2 == 1 && start % 2 == 1 && address != static_cast<DWORD>(factor)) return FALSE;
    if (!ProtocolAllows(Remapped(protocol, kind), blockType, start, address)) return FALSE;
    const std::uint64_t units = static_cast<std::uint64_t>(factor) + 1;
    const std::uint64_t distance = address > start ? address - start : start - address;
    if (distance % units != 0) return FALSE;
    // With factor 1 and limit 125, a block at 100 of length 4 and a candidate at 104 with count 3
    // end at 110: 10 units against the 250 allowed, so length becomes 10.
    return Join(start, length, address, std::uint64_t{address} + count * units, std::uint64_t{limit} * units);
}

}  // namespace qy::applicom
