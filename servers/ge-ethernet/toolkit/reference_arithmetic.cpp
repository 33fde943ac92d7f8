/*
 * Converts between elements, wire units and buffer bytes. A selector is first put in a class, and
 * that class decides the unit for UnitCount, ByteCount and BitShift; ShiftRight then aligns bit
 * data that did not start on a byte boundary. Nothing is stored between calls.
 */
#include "servers/ge-ethernet/toolkit/reference_arithmetic.h"

namespace qy::hct {

SelectorClass ClassOfSelector(BYTE selector) {
    switch (selector) {
        case 0: case 8: case 10: case 12:
            return SelectorClass::kWord;
        case 16: case 18: case 20: case 22: case 24: case 26: case 28: case 30: case 56: case 230:
            return SelectorClass::kByte;
        case 70: case 72: case 74: case 76: case 78: case 80: case 82: case 84: case 86:
            return SelectorClass::kBit;
        default:
            return SelectorClass::kNone;
    }
}

// The 0 for an unknown kind carries through UnitCount, which then returns 0 units and not an empty
// optional.
DWORD BitsPerElement(BYTE kind) {
    switch (kind) {
        case 1: case 4: case 8: return 8;
        case 2: case 5: return 16;
        case 3: case 6: case 7: return 32;
        case 9: return 1;
        default: return 0;
    }
}

bool IsKnownKind(BYTE kind) { return kind >= 1 && kind <= 9; }

// The product is formed in 64 bits, so even the largest count times 32 cannot wrap before the
// 16-bit limit is tested.
std::optional<WORD> UnitCount(BYTE selector, BYTE kind, DWORD count) {
    // 32-bit arithmetic: 65535 elements of 32 bits are 2,097,120 bits, far inside the range.
    const std::uint64_t bits = static_cast<std::uint64_t>(count) * BitsPerElement(kind);
    std::uint64_t units = 0;
    switch (ClassOfSelector(selector)) {
        // Rounds up to whole words: three 8-bit elements are 24 bits, and (24 + 15) / 16 gives 2.
        case SelectorClass::kWord: units = (bits + 15) / 16; break;
        case SelectorClass::kByte: units = (bits + 7) / 8; break;
        case SelectorClass::kBit: units = bits; break;
        case SelectorClass::kNone: units = 0; break;
    }
    if (units > 0xFFFF) return std::nullopt;
    return static_cast<WORD>(units);
}

DWORD ByteCount(BYTE selector, DWORD units) {
    switch (ClassOfSelector(selector)) {
        case SelectorClass::kWord: return 2 * units;
        case SelectorClass::kByte: return units;
        case SelectorClass::kBit: return (units + 7) / 8;
        case SelectorClass::kNone: break;
    }
    return 0;
}

// A bit offset of 13 gives 5: the first wanted bit is bit 5 of its byte.
int BitShift(BYTE selector, WORD offset) {
    return ClassOfSelector(selector) == SelectorClass::kBit ? offset % 8 : 0;
}

void ShiftRight(BYTE* buffer, int shift, std::size_t length) {
    if (buffer == nullptr || length == 0 || shift <= 0 || shift >= 8) return;
    for (std::size_t i = 0; i + 1 < length; ++i) {
        // Works in place because buffer[i + 1] is read before it is changed. With shift 3, the
        // bytes A8 05 (hex) become B5 00.
        buffer[i] = static_cast<BYTE>((buffer[i] >> shift) | (buffer[i + 1] << (8 - shift)));
    }
    buffer[length - 1] = static_cast<BYTE>(buffer[length - 1] >> shift);
}

}  // namespace qy::hct
