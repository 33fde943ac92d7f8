// SAFEARRAY of any dimension, laid out as COM lays it out: the VARTYPE in the 4 bytes before the header,
// rgsabound holding the rightmost dimension first, and the data column-major (the leftmost index varies
// fastest), so an array built here reads the same way in any caller written against COM.
//
// One thread at a time uses an array; the lock count only keeps it from being destroyed while its data
// are accessed.
#include <cstring>
#include <limits>
#include <vector>

#include "platform/com/oleauto_detail.h"

namespace {

constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// Room before the header for the VARTYPE, keeping the header 16-byte aligned.
constexpr std::size_t kPrefix = 16;
constexpr std::size_t kVartypeOffset = kPrefix - sizeof(DWORD);

std::byte* BlockOf(const SAFEARRAY* array) {
    return reinterpret_cast<std::byte*>(const_cast<SAFEARRAY*>(array)) - kPrefix;
}

// Through a pointer, not the one-element array member: the header is allocated with cDims entries.
SAFEARRAYBOUND* StoredBounds(const SAFEARRAY* array) {
    return const_cast<SAFEARRAYBOUND*>(static_cast<const SAFEARRAYBOUND*>(array->rgsabound));
}

// Bounds of the dimension that is `leftIndex`-th from the left (0-based).
const SAFEARRAYBOUND& BoundFromLeft(const SAFEARRAY* array, std::size_t leftIndex) {
    return StoredBounds(array)[array->cDims - 1 - leftIndex];
}

USHORT FeaturesOf(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
        case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
        case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
        case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
        default: return FADF_HAVEVARTYPE;
    }
}

VARTYPE StoredVartype(const SAFEARRAY* array) {
    DWORD vt = 0;
    std::memcpy(&vt, BlockOf(array) + kVartypeOffset, sizeof vt);
    return static_cast<VARTYPE>(vt);
}

std::size_t CellCount(const SAFEARRAY* array) {
    std::size_t cells = 1;
    for (std::size_t d = 0; d < array->cDims; ++d) cells *= StoredBounds(array)[d].cElements;
    return cells;
}

bool BoundsValid(const SAFEARRAYBOUND& bound) {
    // The upper bound (lLbound + cElements - 1) must be a LONG, so every index a caller can pass is one.
    const std::int64_t upper = std::int64_t{bound.lLbound} + bound.cElements - 1;
    return upper <= std::numeric_limits<LONG>::max() && upper >= std::numeric_limits<LONG>::min();
}

// Creates an array from bounds already in stored (rightmost-first) order; nullptr when the type is not an
// element type, a bound is unusable, the size overflows or memory runs out.
SAFEARRAY* CreateStored(VARTYPE vt, std::size_t dims, const SAFEARRAYBOUND* stored) {
    const std::size_t elementSize = qy::detail::ElementSize(vt);
    if (elementSize == 0 || dims == 0 || dims > std::numeric_limits<USHORT>::max() || stored == nullptr)
        return nullptr;
    std::size_t dataBytes = elementSize;
    for (std::size_t d = 0; d < dims; ++d) {
        if (!BoundsValid(stored[d]) || __builtin_mul_overflow(dataBytes, stored[d].cElements, &dataBytes))
            return nullptr;
    }
    const std::size_t headerBytes = kPrefix + sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<std::byte*>(CoTaskMemAlloc(headerBytes));
    if (block == nullptr) return nullptr;
    void* data = CoTaskMemAlloc(dataBytes);
    if (data == nullptr) {
        CoTaskMemFree(block);
        return nullptr;
    }
    std::memset(block, 0, headerBytes);
    // Zero bytes are VT_EMPTY variants and null strings and interfaces: nothing to free yet.
    std::memset(data, 0, dataBytes);
    const DWORD storedVt = vt;
    std::memcpy(block + kVartypeOffset, &storedVt, sizeof storedVt);
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    array->cDims = static_cast<USHORT>(dims);
    array->fFeatures = FeaturesOf(vt);
    array->cbElements = static_cast<ULONG>(elementSize);
    array->pvData = data;
    std::memcpy(StoredBounds(array), stored, dims * sizeof(SAFEARRAYBOUND));
    return array;
}

std::byte* CellAddress(const SAFEARRAY* array, std::size_t cell) {
    return static_cast<std::byte*>(array->pvData) + cell * array->cbElements;
}

// The memory cell of an element: the leftmost index has stride 1, each next one the product of the
// extents before it.
bool CellOf(const SAFEARRAY* array, const LONG* indices, std::size_t& cell) {
    cell = 0;
    std::size_t stride = 1;
    for (std::size_t d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = BoundFromLeft(array, d);
        const std::int64_t offset = std::int64_t{indices[d]} - bound.lLbound;
        if (offset < 0 || offset >= std::int64_t{bound.cElements}) return false;
        cell += static_cast<std::size_t>(offset) * stride;
        stride *= bound.cElements;
    }
    return true;
}

void ClearElement(const SAFEARRAY* array, std::byte* element) {
    if (array->fFeatures & FADF_BSTR) {
        BSTR text = nullptr;
        std::memcpy(&text, element, sizeof text);
        SysFreeString(text);
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        void* pointer = nullptr;
        std::memcpy(&pointer, element, sizeof pointer);
        qy::detail::ReleaseInterface(pointer);
    } else if (array->fFeatures & FADF_VARIANT) {
        VariantClear(reinterpret_cast<VARIANT*>(element));
    }
    std::memset(element, 0, array->cbElements);
}

// Fills an element that holds nothing (all zero) with a copy of `value`, which has the element's own
// representation (a BSTR, an interface pointer, a VARIANT, or the plain bytes).
HRESULT CopyIntoEmpty(const SAFEARRAY* array, std::byte* element, const void* value) {
    if (array->fFeatures & FADF_BSTR) {
        BSTR copy = nullptr;
        if (!qy::detail::CopyBstr(static_cast<BSTR>(const_cast<void*>(value)), copy)) return E_OUTOFMEMORY;
        std::memcpy(element, &copy, sizeof copy);
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        void* pointer = const_cast<void*>(value);
        qy::detail::AddRefInterface(pointer);
        std::memcpy(element, &pointer, sizeof pointer);
    } else if (array->fFeatures & FADF_VARIANT) {
        return VariantCopy(reinterpret_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
    } else {
        std::memcpy(element, value, array->cbElements);
    }
    return S_OK;
}

// The value an element passes to CopyIntoEmpty: strings and interfaces travel as the pointer itself.
const void* ValueOf(const SAFEARRAY* array, const std::byte* element) {
    if (array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) {
        void* pointer = nullptr;
        std::memcpy(&pointer, element, sizeof pointer);
        return pointer;
    }
    return element;
}

bool NeedsValuePointer(const SAFEARRAY* array) {
    return (array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) == 0;
}

}  // namespace

namespace qy::detail {

std::size_t ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1: return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL: return 2;
        case VT_I4:
        case VT_UI4:
        case VT_R4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR: return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE: return 8;
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN: return sizeof(void*);
        case VT_VARIANT: return sizeof(VARIANT);
        default: return 0;
    }
}

}  // namespace qy::detail

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
    if (bounds == nullptr || dims == 0 || dims > std::numeric_limits<USHORT>::max()) return nullptr;
    // The caller gives the leftmost dimension first; COM keeps them rightmost first.
    std::vector<SAFEARRAYBOUND> stored(dims);
    for (UINT d = 0; d < dims; ++d) stored[d] = bounds[dims - 1 - d];
    return CreateStored(vt, dims, stored.data());
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    const SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) return S_OK;
    if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    const std::size_t cells = CellCount(array);
    for (std::size_t cell = 0; cell < cells; ++cell) ClearElement(array, CellAddress(array, cell));
    CoTaskMemFree(array->pvData);
    CoTaskMemFree(BlockOf(array));
    return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (source == nullptr) return S_OK;
    SAFEARRAY* copy = CreateStored(StoredVartype(source), source->cDims, StoredBounds(source));
    if (copy == nullptr) return E_OUTOFMEMORY;
    const std::size_t cells = CellCount(source);
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const HRESULT hr = CopyIntoEmpty(copy, CellAddress(copy, cell), ValueOf(source, CellAddress(source, cell)));
        if (FAILED(hr)) {
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *out = copy;
    return S_OK;
}

UINT SafeArrayGetDim(const SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

UINT SafeArrayGetElemsize(const SAFEARRAY* array) { return array == nullptr ? 0 : array->cbElements; }

HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt) {
    if (array == nullptr || vt == nullptr || (array->fFeatures & FADF_HAVEVARTYPE) == 0) return E_INVALIDARG;
    *vt = StoredVartype(array);
    return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *bound = BoundFromLeft(array, dim - 1).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = BoundFromLeft(array, dim - 1);
    // Creation checked that this fits a LONG; an empty dimension gives lLbound - 1, as COM does.
    *bound = static_cast<LONG>(std::int64_t{b.lLbound} + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(const SAFEARRAY* array, const LONG* indices, void* out) {
    if (array == nullptr || indices == nullptr || out == nullptr) return E_INVALIDARG;
    std::size_t cell = 0;
    if (!CellOf(array, indices, cell)) return DISP_E_BADINDEX;
    // The destination is taken as holding nothing: it is overwritten, never freed.
    auto* destination = static_cast<std::byte*>(out);
    std::memset(destination, 0, array->cbElements);
    return CopyIntoEmpty(array, destination, ValueOf(array, CellAddress(array, cell)));
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value) {
    if (array == nullptr || indices == nullptr) return E_INVALIDARG;
    if (value == nullptr && NeedsValuePointer(array)) return E_INVALIDARG;
    std::size_t cell = 0;
    if (!CellOf(array, indices, cell)) return DISP_E_BADINDEX;
    std::byte* element = CellAddress(array, cell);
    if (array->fFeatures & FADF_VARIANT) {
        // VariantCopy frees the old value only once the copy has succeeded, and copes with value == element.
        return VariantCopy(reinterpret_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
    }
    // Copy first, then free the old value: value may be the element's own string or interface.
    alignas(VARIANT) std::byte fresh[sizeof(VARIANT)]{};
    const HRESULT hr = CopyIntoEmpty(array, fresh, value);
    if (FAILED(hr)) return hr;
    ClearElement(array, element);
    std::memcpy(element, fresh, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element) {
    if (array == nullptr || indices == nullptr || element == nullptr) return E_INVALIDARG;
    std::size_t cell = 0;
    if (!CellOf(array, indices, cell)) return DISP_E_BADINDEX;
    *element = CellAddress(array, cell);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    if (array->cLocks == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr) return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(array);
    if (SUCCEEDED(hr)) *data = array->pvData;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }
