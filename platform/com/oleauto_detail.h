#pragma once
// Pieces shared by the VARIANT, SAFEARRAY and conversion sources of this directory; not for callers outside
// platform/com.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"

namespace qy::detail {

// Bytes one value of a scalar VARTYPE occupies in an array or behind a VT_BYREF pointer (VT_VARIANT: 16);
// 0 for a type that cannot be an array element.
std::size_t ElementSize(VARTYPE vt);

// A VARTYPE a VARIANT may hold: EMPTY, NULL, a scalar element type, VT_ARRAY or VT_BYREF of an element type
// (VT_BYREF also of VT_VARIANT).
bool IsValidVariantType(VARTYPE vt);

// The COM binary standard makes every interface pointer usable as an IUnknown pointer (IUnknown's three
// methods head every vtable), so IDispatch needs no definition here.
inline IUnknown* AsUnknown(void* interfacePointer) { return static_cast<IUnknown*>(interfacePointer); }
inline void AddRefInterface(void* interfacePointer) {
    if (interfacePointer != nullptr) AsUnknown(interfacePointer)->AddRef();
}
inline void ReleaseInterface(void* interfacePointer) {
    if (interfacePointer != nullptr) AsUnknown(interfacePointer)->Release();
}

// Clears dest and moves `value` (which owns what it holds) into it. When dest cannot be cleared (a locked
// array, a bad type) it is left as it was, value is freed and the failure returned.
HRESULT ReplaceVariant(VARIANT* dest, VARIANT& value);

// A BSTR copy that keeps the byte length (embedded NULs, odd lengths); nullptr stays nullptr. False only
// when memory runs out.
bool CopyBstr(BSTR source, BSTR& copy);

// Text forms used by VariantChangeType, always in the C locale.
struct ParsedNumber {
    bool isInteger;     // written without fraction or exponent, and fits 64 bits: `integer` holds it exactly
    __int128 integer;
    double real;        // the value otherwise
};
// S_OK, DISP_E_TYPEMISMATCH for text that is not a number, DISP_E_OVERFLOW for one beyond a double.
HRESULT ParseNumber(std::u16string_view text, ParsedNumber& number);
// "True"/"False" in any case; false for other text.
bool ParseBoolWord(std::u16string_view text, bool& value);
std::string FormatInteger(__int128 value);
std::string FormatReal(double value);
std::string FormatSingle(float value);
std::string FormatCurrency(std::int64_t scaled);
// "YYYY-MM-DD hh:mm:ss" to the nearest second; DISP_E_OVERFLOW outside years 100 to 9999.
HRESULT FormatDate(DATE date, std::string& text);
// "YYYY-MM-DD hh:mm:ss" or "YYYY-MM-DD"; DISP_E_TYPEMISMATCH for anything else or a day that does not exist.
HRESULT ParseDate(std::u16string_view text, DATE& date);

}  // namespace qy::detail
