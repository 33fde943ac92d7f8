// VARIANT lifetime: what a VARIANT owns (a BSTR, an interface reference, a SAFEARRAY) is freed by
// VariantClear and duplicated by VariantCopy; a VT_BYREF VARIANT owns nothing.
#include <cstring>

#include "platform/com/oleauto_detail.h"

namespace {

// A copy of `source` into `copy`, which owns nothing yet; on failure `copy` still owns nothing.
HRESULT DeepCopy(const VARIANT& source, VARIANT& copy) {
    copy = source;
    if (source.vt & VT_BYREF) return S_OK;
    if (source.vt & VT_ARRAY) {
        const HRESULT hr = SafeArrayCopy(source.parray, &copy.parray);
        if (FAILED(hr)) VariantInit(&copy);
        return hr;
    }
    switch (source.vt) {
        case VT_BSTR:
            if (!qy::detail::CopyBstr(source.bstrVal, copy.bstrVal)) {
                VariantInit(&copy);
                return E_OUTOFMEMORY;
            }
            return S_OK;
        case VT_UNKNOWN:
        case VT_DISPATCH: qy::detail::AddRefInterface(source.byref); return S_OK;
        default: return S_OK;
    }
}

}  // namespace

namespace qy::detail {

bool IsValidVariantType(VARTYPE vt) {
    if (vt & (VT_VECTOR | VT_RESERVED)) return false;
    const auto base = static_cast<VARTYPE>(vt & VT_TYPEMASK);
    if (vt & (VT_ARRAY | VT_BYREF)) return ElementSize(base) != 0;
    if (base == VT_EMPTY || base == VT_NULL) return true;
    return base != VT_VARIANT && ElementSize(base) != 0;
}

HRESULT ReplaceVariant(VARIANT* dest, VARIANT& value) {
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *dest = value;
    return S_OK;
}

bool CopyBstr(BSTR source, BSTR& copy) {
    if (source == nullptr) {
        copy = nullptr;
        return true;
    }
    copy = SysAllocStringByteLen(reinterpret_cast<const char*>(source), SysStringByteLen(source));
    return copy != nullptr;
}

}  // namespace qy::detail

void VariantInit(VARIANT* v) {
    if (v == nullptr) return;
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (v == nullptr) return E_INVALIDARG;
    if (!qy::detail::IsValidVariantType(v->vt)) return DISP_E_BADVARTYPE;
    if ((v->vt & VT_BYREF) == 0) {
        if (v->vt & VT_ARRAY) {
            // A locked array stays where it is, still owned by this VARIANT.
            const HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr)) return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) {
            qy::detail::ReleaseInterface(v->byref);
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (dest == nullptr || source == nullptr) return E_INVALIDARG;
    if (!qy::detail::IsValidVariantType(source->vt)) return DISP_E_BADVARTYPE;
    if (dest == source) return S_OK;
    // Copy before clearing, so a failed copy leaves dest as it was.
    VARIANT copy;
    const HRESULT hr = DeepCopy(*source, copy);
    if (FAILED(hr)) return hr;
    return qy::detail::ReplaceVariant(dest, copy);
}
