// VariantChangeType: every conversion is built as "read the source as the target's kind of value, check it
// fits, store it". Choices where callers could expect either answer:
// - reals become integers by rounding half to even (2.5 -> 2, 3.5 -> 4); NaN, infinities and values out of
//   range give DISP_E_OVERFLOW;
// - BOOL is -1 or 0; any non-zero value becomes -1; TRUE into an unsigned type gives all ones (255 for UI1);
// - BOOL becomes the text "True"/"False", whatever the flags; text becomes BOOL from "True"/"False" in any
//   case or from a number;
// - DATE and text meet as "YYYY-MM-DD hh:mm:ss" (the time may be left out when reading);
// - ERROR converts only to and from the integer types; interfaces and arrays only to their own type;
// - a VT_BYREF source is read through its pointer (one level);
// - the flags (VARIANT_NOVALUEPROP and the like) are accepted and ignored: an object's value property is
//   never fetched.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/com/oleauto_detail.h"

namespace {

using Int = __int128;
using qy::detail::ParsedNumber;

struct IntRange {
    Int min;
    Int max;
};

template <typename T>
constexpr IntRange RangeOf() {
    return {std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
}

bool IsIntegerType(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT: return true;
        default: return false;
    }
}

IntRange RangeOf(VARTYPE vt) {
    switch (vt) {
        case VT_I1: return RangeOf<signed char>();
        case VT_UI1: return RangeOf<BYTE>();
        case VT_I2: return RangeOf<SHORT>();
        case VT_UI2: return RangeOf<USHORT>();
        case VT_I4:
        case VT_INT:
        case VT_ERROR: return RangeOf<LONG>();
        case VT_UI4:
        case VT_UINT: return RangeOf<ULONG>();
        case VT_I8: return RangeOf<LONGLONG>();
        default: return RangeOf<ULONGLONG>();
    }
}

// For the integer types and ERROR.
Int ReadInteger(const VARIANT& v) {
    switch (v.vt) {
        case VT_I1: return static_cast<signed char>(v.cVal);
        case VT_UI1: return v.bVal;
        case VT_I2: return v.iVal;
        case VT_UI2: return v.uiVal;
        case VT_I4: return v.lVal;
        case VT_INT: return v.intVal;
        case VT_ERROR: return v.scode;
        case VT_UI4: return v.ulVal;
        case VT_UINT: return v.uintVal;
        case VT_I8: return v.llVal;
        default: return v.ullVal;
    }
}

// `value` is already in the range of `vt`.
void WriteInteger(VARIANT& v, VARTYPE vt, Int value) {
    v.vt = vt;
    switch (vt) {
        case VT_I1: v.cVal = static_cast<CHAR>(static_cast<signed char>(value)); break;
        case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
        case VT_I2: v.iVal = static_cast<SHORT>(value); break;
        case VT_UI2: v.uiVal = static_cast<USHORT>(value); break;
        case VT_I4: v.lVal = static_cast<LONG>(value); break;
        case VT_INT: v.intVal = static_cast<INT>(value); break;
        case VT_ERROR: v.scode = static_cast<SCODE>(value); break;
        case VT_UI4: v.ulVal = static_cast<ULONG>(value); break;
        case VT_UINT: v.uintVal = static_cast<UINT>(value); break;
        case VT_I8: v.llVal = static_cast<LONGLONG>(value); break;
        default: v.ullVal = static_cast<ULONGLONG>(value); break;
    }
}

double RoundHalfEven(double x) {
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return std::round(x);
}

HRESULT Fit(Int value, IntRange range, Int& out) {
    if (value < range.min || value > range.max) return DISP_E_OVERFLOW;
    out = value;
    return S_OK;
}

HRESULT RealToInteger(double x, IntRange range, Int& out) {
    if (!std::isfinite(x)) return DISP_E_OVERFLOW;
    const double rounded = RoundHalfEven(x);
    // Beyond 2^64 no target can hold it, and the cast below stays defined.
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (std::fabs(rounded) >= kTwoTo64) return DISP_E_OVERFLOW;
    return Fit(static_cast<Int>(rounded), range, out);
}

constexpr std::int64_t kCurrencyScale = 10'000;

Int CurrencyToInteger(std::int64_t scaled) {
    Int whole = scaled / kCurrencyScale;
    const std::int64_t rest = scaled % kCurrencyScale;  // carries the sign of scaled
    const int away = scaled < 0 ? -1 : 1;
    const std::int64_t half = kCurrencyScale / 2;
    if (rest * away > half || (rest * away == half && whole % 2 != 0)) whole += away;
    return whole;
}

std::u16string_view TextOf(const VARIANT& v) { return {v.bstrVal, SysStringLen(v.bstrVal)}; }

HRESULT ToInteger(const VARIANT& from, VARTYPE to, Int& out) {
    const IntRange range = RangeOf(to);
    if (to == VT_ERROR && !IsIntegerType(from.vt)) return DISP_E_TYPEMISMATCH;
    if (IsIntegerType(from.vt) || from.vt == VT_ERROR) return Fit(ReadInteger(from), range, out);
    switch (from.vt) {
        case VT_EMPTY: out = 0; return S_OK;
        case VT_BOOL:
            // TRUE is all bits set, also in an unsigned type.
            out = from.boolVal == 0 ? 0 : (range.min == 0 ? range.max : -1);
            return S_OK;
        case VT_R4: return RealToInteger(from.fltVal, range, out);
        case VT_R8: return RealToInteger(from.dblVal, range, out);
        case VT_DATE: return RealToInteger(from.date, range, out);
        case VT_CY: return Fit(CurrencyToInteger(from.cyVal.int64), range, out);
        case VT_BSTR: {
            ParsedNumber number{};
            const HRESULT hr = qy::detail::ParseNumber(TextOf(from), number);
            if (FAILED(hr)) return hr;
            return number.isInteger ? Fit(number.integer, range, out) : RealToInteger(number.real, range, out);
        }
        default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToReal(const VARIANT& from, double& out) {
    if (IsIntegerType(from.vt)) {
        out = static_cast<double>(ReadInteger(from));
        return S_OK;
    }
    switch (from.vt) {
        case VT_EMPTY: out = 0.0; return S_OK;
        case VT_BOOL: out = from.boolVal == 0 ? 0.0 : -1.0; return S_OK;
        case VT_R4: out = from.fltVal; return S_OK;
        case VT_R8: out = from.dblVal; return S_OK;
        case VT_DATE: out = from.date; return S_OK;
        case VT_CY: out = static_cast<double>(from.cyVal.int64) / kCurrencyScale; return S_OK;
        case VT_BSTR: {
            ParsedNumber number{};
            const HRESULT hr = qy::detail::ParseNumber(TextOf(from), number);
            if (SUCCEEDED(hr)) out = number.isInteger ? static_cast<double>(number.integer) : number.real;
            return hr;
        }
        default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToSingle(const VARIANT& from, float& out) {
    double real = 0.0;
    const HRESULT hr = ToReal(from, real);
    if (FAILED(hr)) return hr;
    if (std::isfinite(real) && std::fabs(real) > FLT_MAX) return DISP_E_OVERFLOW;
    out = static_cast<float>(real);
    return S_OK;
}

HRESULT ToDate(const VARIANT& from, DATE& out) {
    if (from.vt == VT_BSTR) return qy::detail::ParseDate(TextOf(from), out);
    double real = 0.0;
    const HRESULT hr = ToReal(from, real);
    if (FAILED(hr)) return hr;
    // The days before 0100-01-01 and after 9999-12-31 are outside every calendar conversion.
    constexpr double kDayBeforeFirst = -657'435.0;
    constexpr double kDayAfterLast = 2'958'466.0;
    if (!(real > kDayBeforeFirst && real < kDayAfterLast)) return DISP_E_OVERFLOW;
    out = real;
    return S_OK;
}

HRESULT ToCurrency(const VARIANT& from, std::int64_t& out) {
    const IntRange range = RangeOf<std::int64_t>();
    Int scaled = 0;
    HRESULT hr = S_OK;
    if (from.vt == VT_CY) {
        out = from.cyVal.int64;
        return S_OK;
    }
    if (IsIntegerType(from.vt) || from.vt == VT_BOOL || from.vt == VT_EMPTY) {
        Int whole = 0;
        hr = ToInteger(from, VT_I8, whole);
        if (SUCCEEDED(hr)) hr = Fit(whole * kCurrencyScale, range, scaled);
    } else {
        double real = 0.0;
        hr = ToReal(from, real);
        if (SUCCEEDED(hr)) hr = RealToInteger(real * kCurrencyScale, range, scaled);
    }
    if (SUCCEEDED(hr)) out = static_cast<std::int64_t>(scaled);
    return hr;
}

HRESULT ToBool(const VARIANT& from, bool& out) {
    if (from.vt == VT_BSTR && qy::detail::ParseBoolWord(TextOf(from), out)) return S_OK;
    if (from.vt == VT_BOOL) {
        out = from.boolVal != 0;
        return S_OK;
    }
    if (from.vt == VT_CY) {
        out = from.cyVal.int64 != 0;
        return S_OK;
    }
    double real = 0.0;
    const HRESULT hr = ToReal(from, real);
    // NaN is not zero, so it is TRUE.
    if (SUCCEEDED(hr)) out = real != 0.0;
    return hr;
}

HRESULT ToText(const VARIANT& from, std::string& out) {
    if (IsIntegerType(from.vt)) {
        out = qy::detail::FormatInteger(ReadInteger(from));
        return S_OK;
    }
    switch (from.vt) {
        case VT_EMPTY: out.clear(); return S_OK;
        case VT_BOOL: out = from.boolVal != 0 ? "True" : "False"; return S_OK;
        case VT_R4: out = qy::detail::FormatSingle(from.fltVal); return S_OK;
        case VT_R8: out = qy::detail::FormatReal(from.dblVal); return S_OK;
        case VT_CY: out = qy::detail::FormatCurrency(from.cyVal.int64); return S_OK;
        case VT_DATE: return qy::detail::FormatDate(from.date, out);
        default: return DISP_E_TYPEMISMATCH;
    }
}

// Builds `result` (empty on entry) of type `to` from `from`, which has no VT_BYREF.
HRESULT Convert(const VARIANT& from, VARTYPE to, VARIANT& result) {
    if ((to & VT_BYREF) || !qy::detail::IsValidVariantType(to)) return DISP_E_BADVARTYPE;
    if (from.vt == to) return VariantCopy(&result, &from);
    if ((from.vt & VT_ARRAY) || (to & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    if (IsIntegerType(to) || to == VT_ERROR) {
        Int value = 0;
        const HRESULT hr = ToInteger(from, to, value);
        if (SUCCEEDED(hr)) WriteInteger(result, to, value);
        return hr;
    }
    HRESULT hr = S_OK;
    switch (to) {
        case VT_EMPTY: return S_OK;
        case VT_NULL:
            if (from.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
            break;
        case VT_R4: hr = ToSingle(from, result.fltVal); break;
        case VT_R8: hr = ToReal(from, result.dblVal); break;
        case VT_DATE: hr = ToDate(from, result.date); break;
        case VT_CY: hr = ToCurrency(from, result.cyVal.int64); break;
        case VT_BOOL: {
            bool value = false;
            hr = ToBool(from, value);
            result.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        case VT_BSTR: {
            std::string text;
            hr = ToText(from, text);
            if (SUCCEEDED(hr)) {
                result.bstrVal = qy::AllocBstr(text);
                if (result.bstrVal == nullptr) return E_OUTOFMEMORY;
            }
            break;
        }
        default: return DISP_E_TYPEMISMATCH;  // interfaces from anything but themselves
    }
    if (SUCCEEDED(hr)) result.vt = to;
    return hr;
}

// `value` becomes `source` read through its VT_BYREF pointer, borrowing what the source points at.
HRESULT Dereference(const VARIANT& source, VARIANT& value) {
    if (!qy::detail::IsValidVariantType(source.vt)) return DISP_E_BADVARTYPE;
    VariantInit(&value);
    if ((source.vt & VT_BYREF) == 0) {
        value = source;
        return S_OK;
    }
    if (source.byref == nullptr) return E_INVALIDARG;
    const auto pointee = static_cast<VARTYPE>(source.vt & ~VT_BYREF);
    if (pointee == VT_VARIANT) {
        const VARIANT& inner = *source.pvarVal;
        if ((inner.vt & VT_BYREF) || !qy::detail::IsValidVariantType(inner.vt)) return DISP_E_BADVARTYPE;
        value = inner;
        return S_OK;
    }
    value.vt = pointee;
    const std::size_t size = (pointee & VT_ARRAY) ? sizeof(SAFEARRAY*) : qy::detail::ElementSize(pointee);
    std::memcpy(&value.llVal, source.byref, size);
    return S_OK;
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT /*flags*/, VARTYPE vt) {
    if (dest == nullptr || source == nullptr) return E_INVALIDARG;
    VARIANT value;
    HRESULT hr = Dereference(*source, value);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    hr = Convert(value, vt, result);
    if (FAILED(hr)) return hr;
    // Only now is dest touched, so a failed conversion leaves it as it was; dest may be source.
    return qy::detail::ReplaceVariant(dest, result);
}
