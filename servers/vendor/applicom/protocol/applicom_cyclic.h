#pragma once
// The reading of a transcyc answer: the count and element kind the library returned and the exchange area's
// 32-bit cells, into a point's data. Each cell holds one element, cut to the element's width (the low 16 bits
// of a bit or word, the low 8 of a byte, all 32 of a double word or float). Pure: thread-safe.
#include <span>
#include <vector>

#include "platform/win32/types.h"

namespace qy::applicom {

// 0 with out := pointCount elements of the kind's size; 32800 when the returned count is not pointCount or
// the cells do not hold it; 32825 for a kind outside 1 to 5, or one that does not go with the point's native
// VARTYPE (bit VT_BOOL, byte VT_I1, word VT_I2, double word VT_I4, float VT_R4). out is written only on 0.
DWORD ReadCyclicAnswer(short returnedCount, short returnedKind, std::span<const LONG> cells, WORD pointCount,
                       VARTYPE native, std::vector<BYTE>& out);

}  // namespace qy::applicom
