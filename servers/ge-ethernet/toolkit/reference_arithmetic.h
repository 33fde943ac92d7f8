#pragma once
// Reference-address arithmetic: how a segment selector, a data kind and an element count become units on the
// wire (words, bytes or bits by the selector's class) and bytes in a buffer. Pure functions, any thread.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/win32/types.h"

namespace qy::hct {

enum class SelectorClass { kNone, kWord, kByte, kBit };

SelectorClass ClassOfSelector(BYTE selector);
// 8, 16, 32 or 1; 0 for a kind the toolkit does not know.
DWORD BitsPerElement(BYTE kind);
bool IsKnownKind(BYTE kind);  // 1..9

// Units of count elements of kind in the selector's segment. The wire carries units in 16 bits: a count whose
// units do not fit gives nothing (the request cannot be expressed). A selector outside the three classes gives 0.
std::optional<WORD> UnitCount(BYTE selector, BYTE kind, DWORD count);
// Bytes that units of the selector's segment occupy: 2 per word, 1 per byte, 8 bits per byte rounded up.
DWORD ByteCount(BYTE selector, DWORD units);
// Position of the first requested bit inside its byte: offset mod 8 for bit segments, else 0.
int BitShift(BYTE selector, WORD offset);
// Moves every bit of buffer[0..length) down by shift (1..7) bits; the last byte takes zeros from above.
void ShiftRight(BYTE* buffer, int shift, std::size_t length);

}  // namespace qy::hct
