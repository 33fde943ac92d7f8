#pragma once
// Values between an item's VARTYPE (the caller's) and the PLC data type dtl32.dll transfers. Pure functions:
// thread-safe; every conversion reads and writes within the sizes it is given, so the two sides are always
// two buffers of their own sizes (a rounded slot is never the caller's buffer).
#include <cstddef>

#include "platform/win32/types.h"

namespace qy::ab {

// One element of from (type fromType) into to (type toType): the direct conversions of the server's table,
// otherwise through a VARIANT (ConvertElementByVariant) for the targets VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL
// and VT_UI1. A target of another type, and a source the table does not name for the targets VT_I1, VT_UI2
// and VT_UI4, get the source's bytes as they are (as many as both elements have, the rest zero).
// A float made an integer is truncated toward zero and saturates at the target's limits; NaN gives 0. 0, or
// the VARIANT conversion's failure (32825, 32835 out of memory).
DWORD ConvertElement(VARTYPE fromType, const void* from, VARTYPE toType, void* to);

// from loaded into a VARIANT of fromType (16 bits for VT_I2 and VT_BOOL, 32 for VT_I4, VT_R4, VT_UI4,
// VT_INT and VT_UINT, 64 for VT_R8, 8 for VT_I1 and VT_UI1, 16 for VT_UI2), changed to toType, stored in
// the target's size: 0, 32835 for E_OUTOFMEMORY, 32825 for any other failure or an unknown size.
DWORD ConvertElementByVariant(VARTYPE fromType, const void* from, VARTYPE toType, void* to);

// The bytes of one element of a VARTYPE as these conversions store it (VarTypeSize's table).
std::size_t ElementBytes(VARTYPE type);

// count elements from a buffer of fromType into one of toType, each element within both sizes (elements
// that do not fit either buffer are not converted); the status of element 0.
DWORD ConvertElements(VARTYPE fromType, const BYTE* from, std::size_t fromSize, VARTYPE toType, BYTE* to,
                      std::size_t toSize, DWORD count);

// A character item stored high byte first: count characters of 16-bit words (half the count, an odd count
// taking one more word), each word's two bytes exchanged between from and to. No byte beyond the count is
// read from or written to the characters' side (charactersOnTo: to holds the characters); the other side's
// last byte of an odd count is 0 when written.
void SwapCharacterWords(const BYTE* from, std::size_t fromSize, BYTE* to, std::size_t toSize, DWORD count,
                        bool charactersOnTo);

}  // namespace qy::ab
