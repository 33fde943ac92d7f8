/*
 * Decodes a settings VARIANT by its kind: strings and empty values are answered directly, and the
 * rest goes to ByteArrayText, which takes arrays of one-byte elements.
 */
#include "framework/configload/configdb/settings_value.h"

#include <cstddef>
#include <cstring>

namespace qy {
namespace {

std::optional<std::string> ByteArrayText(const VARIANT& value) {
    if ((value.vt & VT_ARRAY) == 0 || (value.vt & VT_BYREF) != 0 || value.parray == nullptr) return std::nullopt;
    SAFEARRAY* array = value.parray;
    if (SafeArrayGetElemsize(array) != 1) return std::nullopt;
    std::size_t count = 1;
    for (UINT dim = 1; dim <= SafeArrayGetDim(array); ++dim) {
        LONG lower = 0;
        LONG upper = -1;
        if (FAILED(SafeArrayGetLBound(array, dim, &lower)) || FAILED(SafeArrayGetUBound(array, dim, &upper))) {
            return std::nullopt;
        }
        // Dimensions multiply: bounds 0..1 and 0..3 give 2 * 4 = 8 bytes, and an empty dimension
        // (upper = lower - 1) makes the total 0.
        count *= upper >= lower ? static_cast<std::size_t>(upper - lower) + 1 : 0;
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) return std::nullopt;
    const auto* bytes = static_cast<const char*>(data);
    // With a count of 0 the data pointer is not read.
    std::string text(bytes, count > 0 ? strnlen(bytes, count) : 0);
    SafeArrayUnaccessData(array);
    return text;
}

}  // namespace

std::optional<std::string> SettingsValueText(const VARIANT& value) {
    switch (value.vt) {
        case VT_BSTR: return BstrToUtf8(value.bstrVal);
        case VT_EMPTY:
        case VT_NULL: return std::string();
        default: return ByteArrayText(value);
    }
}

}  // namespace qy
