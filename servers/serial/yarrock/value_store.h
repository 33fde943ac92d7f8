#pragma once
// StoreValue: a generator's double value in the item's native type, one element into the slot's buffer.
//   VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4: the value truncated toward zero to a 64-bit integer, of
//     which the low 8, 16 or 32 bits are stored (so a value past the type's range wraps);
//   VT_R4: the value rounded to single precision (a finite value beyond its range becomes an infinity);
//   VT_R8: the value;
//   any other type: nothing is stored.
// A value that has no 64-bit integer (infinite, not a number, or 2^63 and beyond in magnitude) cannot be
// truncated: for the integer types nothing is stored and the result is 32825. Nothing is ever written
// beyond size bytes: a buffer narrower than the element gives 32825 too.
#include <cstdint>
#include <optional>

#include "platform/win32/types.h"

namespace qy::yarrock {

// The value truncated toward zero, when that fits a 64-bit integer (never for infinities and NaN).
std::optional<std::int64_t> TruncateToInt64(double value);

DWORD StoreValue(double value, VARTYPE type, BYTE* buffer, DWORD size);

}  // namespace qy::yarrock
