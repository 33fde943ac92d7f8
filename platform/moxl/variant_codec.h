#pragma once
// Values between the store and automation callers.
//
// Reading: a typed column gives its automation type (text BSTR, small integer VT_I2, integer VT_I4, boolean
// VT_BOOL -1/0, double VT_R8), a column of any kind gives the kind that was stored (integer VT_I4, or VT_I8
// beyond 32 bits; double VT_R8; text BSTR; bytes VT_ARRAY|VT_UI1), and NULL is VT_NULL. A value that does
// not fit its column's type (text someone wrote into a number column by hand) keeps its stored kind rather
// than being forced.
//
// Writing: a typed column converts the caller's VARIANT as VariantChangeType does. A column of any kind
// keeps the caller's kind where the store can hold it: EMPTY and NULL, the integer kinds (read back as
// VT_I4), VT_R4 and VT_R8 (read back as VT_R8), BSTR, and a one-dimensional VT_ARRAY|VT_UI1 kept byte for
// byte. Any other kind is refused rather than stored as something else.
#include "platform/com/dispatch.h"
#include "platform/moxl/stored_value.h"

namespace qy::moxl {

// Throws MoxlError(E_OUTOFMEMORY) when the VARIANT cannot be built.
ComVariant ToVariant(const StoredValue& value, ColumnKind kind);

// Throws MoxlError with DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW when the value cannot be stored.
StoredValue FromVariant(const VARIANT& value, ColumnKind kind);

}  // namespace qy::moxl
