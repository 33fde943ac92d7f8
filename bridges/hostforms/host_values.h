#pragma once
// Values between a device server's buffer, typed by its VARTYPE, and a host program's doubles. One rule for
// every bridge (the Graphlon bridge and the proxy alike), so a value written through either lands in the
// same bits on the wire.
//
//   VARTYPE       element  to double                         from double
//   VT_I2     2   int16    signed                            truncated, low 16 bits
//   VT_I4     3   int32    signed                            truncated, low 32 bits
//   VT_R4     4   float    exact                             rounded to the nearest float
//   VT_R8     5   double   copied                            copied
//   VT_BOOL  11   int16    signed (true is -1)               truncated, low 16 bits (1.0 stores 1)
//   VT_I1    16   int8     signed                            truncated, low 8 bits
//   VT_UI1   17   uint8    unsigned                          truncated, low 8 bits
//   VT_UI2   18   uint16   unsigned                          truncated, low 16 bits
//   VT_UI4   19   uint32   unsigned, exact                   truncated, low 32 bits
//   VT_I8    20   int64    signed, rounded to nearest        truncated to 64 bits
//   VT_UI8   21   uint64   read as int64: 2^63 on negative   truncated to 64 bits
//
// Any other VARTYPE (VT_INT and VT_UINT among them, though they have a fixed size) is not converted: a
// caller refuses such an item before it reaches a buffer, so no element is ever left unwritten.
// Elements are little-endian and need no alignment: every one is copied, never read in place.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/win32/types.h"

namespace qy::bridges {

// A double as a 64-bit integer: truncated toward zero; NaN and every value outside the 64-bit range give
// the most negative value, -2^63, whose low 8, 16 and 32 bits are 0.
std::int64_t TruncateToInt64(double value) noexcept;

// Bytes of one element of a VARTYPE the table converts; 0 for every other VARTYPE.
std::size_t ConvertedElementSize(VARTYPE vt) noexcept;

// One element at `element` (ConvertedElementSize(vt) bytes) as a double; 0.0 for a VARTYPE the table does
// not convert.
double ElementToDouble(VARTYPE vt, const std::uint8_t* element) noexcept;
// One double into the element at `element`; false, nothing written, for a VARTYPE the table does not convert.
bool DoubleToElement(VARTYPE vt, double value, std::uint8_t* element) noexcept;

// Whole buffers: count = values.size() elements, the buffer holding exactly count elements of vt. False,
// nothing written, when the VARTYPE is not converted or the sizes disagree.
bool BufferToDoubles(VARTYPE vt, std::span<const std::uint8_t> buffer, std::span<double> values) noexcept;
bool DoublesToBuffer(VARTYPE vt, std::span<const double> values, std::span<std::uint8_t> buffer) noexcept;

}  // namespace qy::bridges
