/*
 * Translates between VARTYPE names and numbers and gives the byte width of fixed-size elements.
 * One constant table fills the map, which then serves lookups in both directions; the widths come
 * from a separate switch that does not consult the map.
 */
#include "framework/base/vartypes.h"

#include "platform/com/oleauto.h"

namespace qy {
namespace {

struct NamedType {
    const char* name;
    VARTYPE vt;
};

// A type added here becomes known to Lookup and NameOf, but ElementSize still returns 0 for it
// until its switch gets a case too.
constexpr NamedType kNames[] = {
    {"VT_EMPTY", VT_EMPTY},
    {"VT_NULL", VT_NULL},
    {"VT_I2", VT_I2},
    {"VT_I4", VT_I4},
    {"VT_R4", VT_R4},
    {"VT_R8", VT_R8},
    {"VT_CY", VT_CY},
    {"VT_DATE", VT_DATE},
    {"VT_BSTR", VT_BSTR},
    {"VT_DISPATCH", VT_DISPATCH},
    {"VT_ERROR", VT_ERROR},
    {"VT_BOOL", VT_BOOL},
    {"VT_VARIANT", VT_VARIANT},
    {"VT_UNKNOWN", VT_UNKNOWN},
    {"VT_I1", VT_I1},
    {"VT_UI1", VT_UI1},
    {"VT_UI2", VT_UI2},
    {"VT_UI4", VT_UI4},
    {"VT_I8", VT_I8},
    {"VT_UI8", VT_UI8},
    {"VT_INT", VT_INT},
    {"VT_UINT", VT_UINT},
    {"VT_VOID", VT_VOID},
    {"VT_HRESULT", VT_HRESULT},
    {"VT_PTR", VT_PTR},
    {"VT_SAFEARRAY", VT_SAFEARRAY},
    {"VT_CARRAY", VT_CARRAY},
    {"VT_USERDEFINED", VT_USERDEFINED},
    {"VT_LPSTR", VT_LPSTR},
    {"VT_LPWSTR", VT_LPWSTR},
    {"VT_FILETIME", VT_FILETIME},
    {"VT_BLOB", VT_BLOB},
    {"VT_STREAM", VT_STREAM},
    {"VT_STORAGE", VT_STORAGE},
    {"VT_STREAMED_OBJECT", VT_STREAMED_OBJECT},
    {"VT_STORED_OBJECT", VT_STORED_OBJECT},
    {"VT_BLOB_OBJECT", VT_BLOB_OBJECT},
    {"VT_CF", VT_CF},
    {"VT_CLSID", VT_CLSID},
};

}  // namespace

CVARTYPEMap::CVARTYPEMap() {
    for (const NamedType& entry : kNames) {
        map_.Insert(entry.name, entry.vt);
    }
}

// The name "VT_ERROR" is itself in the table, so a VT_ERROR result alone does not tell an unknown
// name from that one.
VARTYPE CVARTYPEMap::Lookup(std::string_view name) const {
    const VARTYPE* vt = map_.Find(name);
    return vt != nullptr ? *vt : VARTYPE{VT_ERROR};
}

std::string_view CVARTYPEMap::NameOf(VARTYPE vt) const {
    std::string_view found;
    // The walk does not stop at a match; the empty test keeps later matches from replacing the
    // first. The view refers to the string passed in by reference, not to a copy made here.
    map_.ForEach([&](const std::string& name, VARTYPE value) {
        if (found.empty() && value == vt) {
            found = name;
        }
    });
    return found;
}

// Built on the first call; the language makes concurrent first calls wait until construction is
// complete.
const CVARTYPEMap& TheVARTYPEMap() {
    static const CVARTYPEMap map;
    return map;
}

// The whole value is compared, flags included: VT_ARRAY | VT_UI2 matches no case and gives 0, not
// 2. A caller that divides by the size must check for 0 first.
DWORD ElementSize(VARTYPE vt) noexcept {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_BOOL:
        case VT_UI2:
            return 2;
        case VT_I4:
        case VT_R4:
        case VT_UI4:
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

}  // namespace qy
