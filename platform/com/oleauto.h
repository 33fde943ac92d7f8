#pragma once
// OLE Automation data: BSTR, VARIANT (the 16-byte layout: vt at 0, data at 8), SAFEARRAY, CY, and the
// task-memory allocator that every library of the process shares.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/win32/types.h"

struct IUnknown;
struct IDispatch;

using VARIANT_BOOL = SHORT;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    } s;
    LONGLONG int64;  // value x 10,000
};

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];  // cDims entries, the rightmost dimension first (as COM stores them)
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
    };
};
static_assert(sizeof(VARIANT) == 16, "VARIANT keeps the 16-byte layout");
static_assert(offsetof(VARIANT, llVal) == 8, "VARIANT data starts at byte 8");

using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// VARIANT and BSTR HRESULTs.
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);

// Task memory: one allocator per process, whatever library allocates or frees. Any thread may call.
// Alloc(0) gives a distinct block; Realloc(nullptr, n) allocates; Realloc(block, 0) frees and gives nullptr;
// a failed Realloc leaves the block valid; Free(nullptr) does nothing.
void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* block, std::size_t size);
void CoTaskMemFree(void* block);

// BSTR: a length prefix (bytes, 4) before the characters and a NUL after them, in task memory. nullptr is
// the empty string to every function here; SysAllocString(nullptr) gives nullptr. A length whose bytes do not
// fit the 32-bit prefix gives nullptr. SysReAllocString(&s, nullptr) frees s and sets it to nullptr.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // text may be nullptr: uninitialised chars
BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);      // characters; 0 for nullptr
UINT SysStringByteLen(BSTR text);  // bytes; 0 for nullptr
BOOL SysReAllocString(BSTR* text, const OLECHAR* newText);

// VARIANT operations (ChangeType covers EMPTY, NULL, I1, UI1, I2, UI2, I4, UI4, I8, UI8, INT, UINT, R4, R8,
// BOOL (-1/0), BSTR, DATE, CY, ERROR and arrays by copy; DISP_E_OVERFLOW when a value does not fit,
// DISP_E_TYPEMISMATCH when the text or kind cannot convert).
// A destination must hold a valid VARIANT (VariantInit'd or a value): it is cleared before it is written.
// VariantClear: DISP_E_BADVARTYPE for an unknown type, DISP_E_ARRAYISLOCKED for a locked array (the VARIANT
// is then left as it was); a VT_BYREF VARIANT is emptied without touching what it points at.
// VariantCopy: deep (strings and arrays duplicated, interfaces AddRef'd, VT_BYREF copied as the pointer);
// on failure dest is left as it was.
// VariantChangeType: dest may be source; on failure dest is left as it was. Reals round half to even into
// integers, NaN and infinities overflow; text is read and written in the C locale (reals in the shortest
// form that reads back exactly); BOOL becomes "True"/"False" and is read from "True"/"False" (any case) or
// a number; TRUE into an unsigned type is all ones; DATE text is "YYYY-MM-DD hh:mm:ss" (the time may be
// left out when reading); ERROR converts to and from the integer types only; interfaces and arrays only to
// their own type; a VT_BYREF source is read through its pointer; the flags are accepted and ignored (no
// value property of an object is ever fetched).
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt);

// SAFEARRAY of any dimension, made by SafeArrayCreate (arrays built by hand are not supported). Element access
// takes one index per dimension, leftmost dimension first; the leftmost index varies fastest in memory. Put
// and Get copy deeply: for VT_BSTR, VT_UNKNOWN and VT_DISPATCH the value Put takes is the BSTR or interface
// pointer itself, for the others a pointer to the value; Get writes into `out` as if it held nothing (it is
// never freed). One thread at a time uses an array; its lock count only guards against destruction.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);  // bounds leftmost first
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** out);
UINT SafeArrayGetDim(const SAFEARRAY* array);
UINT SafeArrayGetElemsize(const SAFEARRAY* array);
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt);
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, UINT dim, LONG* bound);  // dim counts from 1, leftmost
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const LONG* indices, void* out);  // copies (BSTR/VARIANT deep)
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

namespace qy {
// UTF-8 <-> UTF-16. Invalid input is replaced with U+FFFD rather than refused.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// A BSTR from UTF-8 text, and a BSTR's text as UTF-8 (nullptr gives "").
BSTR AllocBstr(std::string_view utf8);
std::string BstrToUtf8(BSTR text);
}  // namespace qy
