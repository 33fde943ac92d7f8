/*
 * Converts stored values to VARIANTs for automation callers and back. ToVariant tries the column's
 * own type first and falls back to the stored kind when the value does not fit; FromVariant goes
 * the other way, letting VariantChangeType convert for a typed column and switching on the
 * caller's type for the rest. Failures on both paths leave as MoxlError, with the HRESULT as its
 * code. No state is kept between calls, so what matters is who frees a BSTR or SAFEARRAY on each
 * path.
 */
#include "platform/moxl/variant_codec.h"

#include <cstring>
#include <limits>

#include "platform/moxl/moxl_error.h"

namespace qy::moxl {

namespace {

// Tells whether a 64-bit integer survives a cast to T. For SHORT, 32767 passes and 32768 does not.
template <typename T>
bool Fits(std::int64_t value) {
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw MoxlError(hr, what);
}

// Copies the bytes into a new array with lower bound 0. Empty input still gives an array, with no
// elements, so it reads back as bytes and not as NULL.
ComVariant BytesVariant(const Bytes& bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (array == nullptr) throw MoxlError(E_OUTOFMEMORY, "Out of memory for a byte array.");
    if (!bytes.empty()) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array, &data))) {
            // Nothing else owns the array yet, so it has to be destroyed here before the throw.
            SafeArrayDestroy(array);
            throw MoxlError(E_OUTOFMEMORY, "Cannot fill a byte array.");
        }
        std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
    }
    ComVariant result;
    // From here the array belongs to the returned variant and must not be destroyed separately.
    result.get().vt = VT_ARRAY | VT_UI1;
    result.get().parray = array;
    return result;
}

// Picks the VARIANT type from the value alone, ignoring the column. An integer takes VT_I4 when it
// fits: 70000 becomes VT_I4, 3000000000 becomes VT_I8.
ComVariant NaturalVariant(const StoredValue& value) {
    ComVariant result;
    VARIANT& v = result.get();
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        if (Fits<LONG>(*integer)) {
            v.vt = VT_I4;
            v.lVal = static_cast<LONG>(*integer);
        } else {
            v.vt = VT_I8;
            v.llVal = *integer;
        }
    } else if (const auto* real = std::get_if<double>(&value)) {
        v.vt = VT_R8;
        v.dblVal = *real;
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        Check(DispatchArg<std::string>::Write(*text, v), "Out of memory for a string.");
    } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
        return BytesVariant(*bytes);
    } else {
        v.vt = VT_NULL;
    }
    return result;
}

// Takes only one-dimensional arrays, with whatever lower bound the caller chose; the result always
// starts at 0.
Bytes BytesOf(const SAFEARRAY* array) {
    if (array == nullptr || SafeArrayGetDim(array) != 1) throw MoxlError(DISP_E_TYPEMISMATCH, "Bytes must be a vector.");
    LONG lower = 0;
    LONG upper = -1;
    Check(SafeArrayGetLBound(array, 1, &lower), "Unreadable byte array.");
    Check(SafeArrayGetUBound(array, 1, &upper), "Unreadable byte array.");
    // Widened before subtracting, because the bounds may span more than a LONG holds. Bounds 1 to
    // 4 give 4 bytes; 0 to -1 give 0, an empty vector.
    const std::int64_t count = static_cast<std::int64_t>(upper) - lower + 1;
    if (count <= 0) return {};
    auto* writable = const_cast<SAFEARRAY*>(array);
    void* data = nullptr;
    Check(SafeArrayAccessData(writable, &data), "Unreadable byte array.");
    const auto* first = static_cast<const std::uint8_t*>(data);
    Bytes bytes(first, first + count);
    SafeArrayUnaccessData(writable);
    return bytes;
}

// Keeps the caller's kind for a column without a fixed type. Narrow integers widen to 64 bits
// without loss; a type not listed, VT_BOOL and VT_DATE among them, is refused.
StoredValue AnyKindFrom(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return std::monostate{};
        case VT_BSTR:
            return BstrToUtf8(v.bstrVal);
        case VT_I1:
            return std::int64_t{v.cVal};
        case VT_UI1:
            return std::int64_t{v.bVal};
        case VT_I2:
            return std::int64_t{v.iVal};
        case VT_UI2:
            return std::int64_t{v.uiVal};
        case VT_I4:
            return std::int64_t{v.lVal};
        case VT_INT:
            return std::int64_t{v.intVal};
        case VT_UI4:
            return std::int64_t{v.ulVal};
        case VT_UINT:
            return std::int64_t{v.uintVal};
        case VT_I8:
            return std::int64_t{v.llVal};
        case VT_UI8:
            // The store's integers are signed, so an unsigned value above 9223372036854775807
            // would turn negative in the cast below.
            if (v.ullVal > static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max())) {
                throw MoxlError(DISP_E_OVERFLOW, "The value is too large to store.");
            }
            return static_cast<std::int64_t>(v.ullVal);
        case VT_R4:
            return static_cast<double>(v.fltVal);
        case VT_R8:
            return v.dblVal;
        case VT_ARRAY | VT_UI1:
            return BytesOf(v.parray);
        default:
            throw MoxlError(DISP_E_TYPEMISMATCH, "This kind of value cannot be stored.");
    }
}

// Returns a bare VARIANT that nothing clears by itself. That costs nothing for numbers, but a
// caller asking for VT_BSTR has to take over the string.
VARIANT Coerced(const VARIANT& v, VARTYPE type) {
    VARIANT converted;
    VariantInit(&converted);
    Check(VariantChangeType(&converted, &v, 0, type), "The value does not convert to the property's type.");
    return converted;
}

}  // namespace

// In the cases below, break means that the value does not fit the column, and return that it does.
// For example, 40000 in a Short column exceeds 32767, so it leaves the switch and comes out as
// VT_I4 from NaturalVariant.
ComVariant ToVariant(const StoredValue& value, ColumnKind kind) {
    const auto* integer = std::get_if<std::int64_t>(&value);
    const auto* real = std::get_if<double>(&value);
    ComVariant result;
    VARIANT& v = result.get();
    switch (kind) {
        case ColumnKind::Short:
            if (integer == nullptr || !Fits<SHORT>(*integer)) break;
            v.vt = VT_I2;
            v.iVal = static_cast<SHORT>(*integer);
            return result;
        case ColumnKind::Long:
            if (integer == nullptr || !Fits<LONG>(*integer)) break;
            v.vt = VT_I4;
            v.lVal = static_cast<LONG>(*integer);
            return result;
        case ColumnKind::Bool:
            if (integer == nullptr) break;
            v.vt = VT_BOOL;
            // Any nonzero number counts as true, so a hand-written 1 reads the same as the stored
            // -1.
            v.boolVal = *integer != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return result;
        case ColumnKind::Double:
            if (integer == nullptr && real == nullptr) break;
            v.vt = VT_R8;
            // A whole number in a Double column is stored as an integer; it is widened here so
            // that the caller still gets VT_R8.
            v.dblVal = real != nullptr ? *real : static_cast<double>(*integer);
            return result;
        default:
            break;
    }
    return NaturalVariant(value);
}

StoredValue FromVariant(const VARIANT& value, ColumnKind kind) {
    // Script callers may pass a variable by reference. One level is unwrapped, and the caller's
    // VARIANT is only read.
    const VARIANT& v = value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal != nullptr ? *value.pvarVal : value;
    switch (kind) {
        case ColumnKind::Text: {
            // The wrapper takes over the converted BSTR, which has to outlive the copy to UTF-8.
            ComVariant text;
            text.get() = Coerced(v, VT_BSTR);
            return BstrToUtf8(text.get().bstrVal);
        }
        case ColumnKind::Short:
            return std::int64_t{Coerced(v, VT_I2).iVal};
        case ColumnKind::Long:
            return std::int64_t{Coerced(v, VT_I4).lVal};
        case ColumnKind::Bool:
            // Stored as the Automation value (-1 for TRUE), the same number a VARIANT reader sees.
            return std::int64_t{Coerced(v, VT_BOOL).boolVal != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE};
        case ColumnKind::Double:
            return Coerced(v, VT_R8).dblVal;
        default:
            return AnyKindFrom(v);
    }
}

}  // namespace qy::moxl
