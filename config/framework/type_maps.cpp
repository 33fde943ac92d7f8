/*
 * Translates between VARTYPE numbers, their VT_ names and the display names. Two maps do the work,
 * the shared one behind TheVARTYPEMap() and the display map built here, and the number is the link
 * between them: "4-byte Real" becomes VT_R4, which becomes "VT_R4".
 */
#include "config/framework/type_maps.h"

#include "framework/base/name_hash_map.h"
#include "framework/base/vartypes.h"
#include "platform/com/oleauto.h"

namespace qy::cfg {

namespace {

// The display names, filed in this order into a hash map of the tag tables' kind, whose iteration order
// decides which name a reverse lookup finds first.
class DisplayNameMap {
public:
    DisplayNameMap() {
        const std::pair<const char*, VARTYPE> names[] = {
            {"Boolean", VT_BOOL},    {"1-byte UInt", VT_UI1}, {"2-byte UInt", VT_UI2}, {"4-byte UInt", VT_UI4},
            {"1-byte Int", VT_I1},   {"2-byte Int", VT_I2},   {"4-byte Int", VT_I4},   {"4-byte Real", VT_R4},
            {"8-byte Real", VT_R8},  {"String", VT_BSTR},
        };
        for (const auto& [name, vt] : names) map_.Insert(name, vt);
    }

    VARTYPE Lookup(std::string_view name) const {
        const VARTYPE* vt = map_.Find(name);
        return vt != nullptr ? *vt : static_cast<VARTYPE>(VT_ERROR);
    }

    std::string NameOf(VARTYPE vt) const {
        std::string found;
        map_.ForEach([&](const std::string& name, VARTYPE value) {
            // Testing found.empty() keeps the first match and ignores later ones; without a match
            // the result stays empty.
            if (found.empty() && value == vt) found = name;
        });
        return found;
    }

private:
    NameHashMap<VARTYPE> map_;
};

const DisplayNameMap& TheDisplayNameMap() {
    // Built on the first call, which the language makes safe across threads, and const from then
    // on, so lookups need no lock.
    static const DisplayNameMap map;
    return map;
}

}  // namespace

VARTYPE LookupVTType(std::string_view vtName) { return TheVARTYPEMap().Lookup(vtName); }

std::string LookupVTName(VARTYPE vt) { return std::string(TheVARTYPEMap().NameOf(vt)); }

VARTYPE LookupDataTypeByName(std::string_view displayName) { return TheDisplayNameMap().Lookup(displayName); }

std::string LookupDataTypeName(VARTYPE vt) { return TheDisplayNameMap().NameOf(vt); }

DWORD LookupElementSize(VARTYPE vt) { return ElementSize(vt); }

}  // namespace qy::cfg
