#pragma once
// How many bytes of an item's value travel to and from the device server, by the item's canonical type.
// The figures are the device servers' own element sizes, so a buffer of this size is exactly what the
// device server writes or reads for a point of one element. A type without a fixed size (strings, dates,
// currency, variants, interfaces, arrays, references) cannot be carried in a VARIANT's data part: such an
// item is refused (OPC_E_BADTYPE) rather than read or written as nothing.
#include "platform/win32/types.h"

namespace qy::opc {

// 1, 2, 4 or 8; 0 for a type that cannot be read or written.
DWORD ValueSize(VARTYPE canonicalType) noexcept;

}  // namespace qy::opc
