/*
 * Moves values between C++ types and VARIANTs for both ends of a late-bound call. Scalar and
 * string reads convert into a temporary ComVariant and assign the output only after success, so
 * the input stays as it was and the temporary frees any string made on the way. The scalar, string
 * and interface writers overwrite their target without clearing it, so callers pass an empty
 * VARIANT, such as ComVariant::Receive hands out.
 */
#include "platform/com/dispatch.h"

#include <utility>

namespace qy {

void ClearExcepInfo(EXCEPINFO& info) {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    info = EXCEPINFO{};
}

// VariantCopy clears its destination before copying, so v_ has to be a valid empty VARIANT first.
ComVariant::ComVariant(const VARIANT& source) {
    VariantInit(&v_);
    if (FAILED(VariantCopy(&v_, &source))) VariantInit(&v_);
}

// The bitwise copy takes over any string or interface; emptying the source keeps its destructor
// from freeing the same value again.
ComVariant::ComVariant(ComVariant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

ComVariant& ComVariant::operator=(ComVariant other) noexcept {
    std::swap(v_, other.v_);
    return *this;
}

VARIANT* ComVariant::Receive() {
    VariantClear(&v_);
    // VariantClear can fail, for example on a locked array, and leave the old type in place; the
    // init makes the result VT_EMPTY regardless.
    VariantInit(&v_);
    return &v_;
}

VARIANT ComVariant::Detach() {
    VARIANT out = v_;
    VariantInit(&v_);
    return out;
}

namespace {

// Coerces into a temporary so that a failed conversion leaves the caller's value untouched.
HRESULT Coerce(const VARIANT& in, VARTYPE vt, ComVariant& out) {
    return VariantChangeType(out.Receive(), &in, 0, vt);
}

// The number kinds differ only in their VARTYPE and the union member that holds them.
template <VARTYPE Vt, auto Field, typename T>
HRESULT ReadScalar(const VARIANT& in, T& out) {
    ComVariant v;
    const HRESULT hr = Coerce(in, Vt, v);
    if (SUCCEEDED(hr)) out = v.get().*Field;
    return hr;
}

template <VARTYPE Vt, auto Field, typename T>
HRESULT WriteScalar(T value, VARIANT& out) {
    out.vt = Vt;
    out.*Field = value;
    return S_OK;
}

}  // namespace

HRESULT DispatchArg<bool>::Read(const VARIANT& in, bool& out) {
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT hr = ReadScalar<VT_BOOL, &VARIANT::boolVal>(in, value);
    // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and another nonzero value also
    // reads as true.
    if (SUCCEEDED(hr)) out = value != VARIANT_FALSE;
    return hr;
}

HRESULT DispatchArg<bool>::Write(bool value, VARIANT& out) {
    return WriteScalar<VT_BOOL, &VARIANT::boolVal>(value ? VARIANT_TRUE : VARIANT_FALSE, out);
}

// A VT_I4 of 70000 does not fit a SHORT: the coercion answers DISP_E_OVERFLOW and out keeps its
// value.
HRESULT DispatchArg<SHORT>::Read(const VARIANT& in, SHORT& out) { return ReadScalar<VT_I2, &VARIANT::iVal>(in, out); }
HRESULT DispatchArg<SHORT>::Write(SHORT value, VARIANT& out) { return WriteScalar<VT_I2, &VARIANT::iVal>(value, out); }
HRESULT DispatchArg<LONG>::Read(const VARIANT& in, LONG& out) { return ReadScalar<VT_I4, &VARIANT::lVal>(in, out); }
HRESULT DispatchArg<LONG>::Write(LONG value, VARIANT& out) { return WriteScalar<VT_I4, &VARIANT::lVal>(value, out); }
HRESULT DispatchArg<double>::Read(const VARIANT& in, double& out) { return ReadScalar<VT_R8, &VARIANT::dblVal>(in, out); }
HRESULT DispatchArg<double>::Write(double value, VARIANT& out) { return WriteScalar<VT_R8, &VARIANT::dblVal>(value, out); }

HRESULT DispatchArg<std::string>::Read(const VARIANT& in, std::string& out) {
    ComVariant v;
    const HRESULT hr = Coerce(in, VT_BSTR, v);
    if (SUCCEEDED(hr)) out = BstrToUtf8(v.get().bstrVal);
    return hr;
}

HRESULT DispatchArg<std::string>::Write(const std::string& value, VARIANT& out) {
    BSTR text = AllocBstr(value);
    if (!text && !value.empty()) return E_OUTOFMEMORY;  // a null BSTR is the empty string
    out.vt = VT_BSTR;
    out.bstrVal = text;
    return S_OK;
}

HRESULT DispatchArg<const char*>::Write(const char* value, VARIANT& out) {
    return DispatchArg<std::string>::Write(value ? std::string(value) : std::string(), out);
}

HRESULT DispatchArg<ComVariant>::Read(const VARIANT& in, ComVariant& out) {
    ComVariant copy;
    const HRESULT hr = VariantCopy(copy.Receive(), &in);
    if (SUCCEEDED(hr)) out = std::move(copy);
    return hr;
}

HRESULT DispatchArg<ComVariant>::Write(const ComVariant& value, VARIANT& out) {
    return VariantCopy(&out, &value.get());
}

HRESULT DispatchArg<VARIANT>::Write(const VARIANT& value, VARIANT& out) { return VariantCopy(&out, &value); }

HRESULT DispatchArg<ComPtr<IDispatch>>::Read(const VARIANT& in, ComPtr<IDispatch>& out) {
    switch (in.vt) {
        case VT_EMPTY:
        case VT_NULL:
            out.Reset();
            return S_OK;
        case VT_DISPATCH:
            out = ComPtr<IDispatch>(in.pdispVal);
            return S_OK;
        case VT_UNKNOWN:
            if (!in.punkVal) {
                out.Reset();
                return S_OK;
            }
            // ReceiveVoid empties out before the query, and whatever error the object gives, the
            // caller sees a type mismatch.
            return SUCCEEDED(in.punkVal->QueryInterface(IID_IDispatch, out.ReceiveVoid())) ? S_OK
                                                                                          : DISP_E_TYPEMISMATCH;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT DispatchArg<ComPtr<IDispatch>>::Write(const ComPtr<IDispatch>& value, VARIANT& out) {
    out.vt = VT_DISPATCH;
    // The temporary copy takes a reference of its own and Detach passes it to out, whose later
    // VariantClear releases it; value keeps its own.
    out.pdispVal = ComPtr<IDispatch>(value).Detach();
    return S_OK;
}

}  // namespace qy
