/*
 * Maps a canonical type to its fixed byte count by exact match, so a type combined with VT_ARRAY
 * or VT_BYREF falls to the default, 0.
 */
#include "opc/binding/value_sizes.h"

#include "platform/com/oleauto.h"

namespace qy::opc {

DWORD ValueSize(VARTYPE canonicalType) noexcept {
    switch (canonicalType) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        // A VARIANT_BOOL is 16 bits wide, unlike a C++ bool.
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_R4:
        case VT_INT:
        case VT_UINT:
            return 4;
        case VT_R8:
        case VT_I8:
        case VT_UI8:
            return 8;
        default:
            return 0;
    }
}

}  // namespace qy::opc
