// SAFEARRAY: bounds as callers give them and as COM stores them, index checks in every dimension, the
// column-major element order callers index into, deep element copies and locking.
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"

namespace {

// Each test builds an array with SafeArrayCreate or SafeArrayCreateVector, drives it through the
// element, bound and lock calls, and compares the HRESULTs, the memory behind pvData or an
// object's reference count. The Array handle owns the array in most tests and destroys it at scope
// end, where the destroy result is itself an expectation. An array must therefore be unlocked by
// then. The locking test keeps a raw pointer, since it needs SafeArrayDestroy to refuse and later
// hands ownership to a VARIANT.
constexpr LONG kLongMin = std::numeric_limits<LONG>::min();
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();

// An object whose reference count the tests can read; the tests' own reference is the first one.
struct Counted : qy::ComObject<IUnknown> {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }  // never asked
    // Release returns the count left once the extra AddRef is undone, which is the count before
    // the call. The comma runs AddRef first, so the count never touches zero on a live object.
    ULONG Refs() { return AddRef(), Release(); }
};

struct ArrayDeleter {
    // unique_ptr skips the deleter for null, so a refused creation is not reported here; an array
    // still locked at scope end is.
    void operator()(SAFEARRAY* array) const { EXPECT_EQ(SafeArrayDestroy(array), S_OK); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

// Bounds are {count, lower bound} pairs in the caller's order. The handle is null when creation is
// refused, so callers assert on it before use.
Array Make(VARTYPE vt, std::vector<SAFEARRAYBOUND> leftmostFirst) {
    return Array(SafeArrayCreate(vt, static_cast<UINT>(leftmostFirst.size()), leftmostFirst.data()));
}

TEST(SafeArray, BoundsAreGivenLeftmostFirstAndStoredRightmostFirst) {
    Array array = Make(VT_I4, {{2, -1}, {3, 10}, {4, 0}});
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array.get()), 3u);
    struct Dim {
        UINT dim;
        LONG lower;
        LONG upper;
    };
    // The upper bound is lower + count - 1: -1 + 2 - 1 = 0, 10 + 3 - 1 = 12 and 0 + 4 - 1 = 3.
    for (const Dim& d : {Dim{1, -1, 0}, Dim{2, 10, 12}, Dim{3, 0, 3}}) {
        SCOPED_TRACE(d.dim);
        // 99 is not a bound of any dimension here, so a call that returns S_OK without writing its
        // result still fails.
        LONG lower = 99, upper = 99;
        EXPECT_EQ(SafeArrayGetLBound(array.get(), d.dim, &lower), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(array.get(), d.dim, &upper), S_OK);
        EXPECT_EQ(lower, d.lower);
        EXPECT_EQ(upper, d.upper);
    }
    // The stored order is reversed: stored[0] is the rightmost {4, 0} and stored[2] the leftmost
    // {2, -1}. Dimension d, counted from 1 at the left, sits at stored[3 - d].
    const SAFEARRAYBOUND* stored = array->rgsabound;
    EXPECT_EQ(stored[0].cElements, 4u);
    EXPECT_EQ(stored[2].cElements, 2u);
    EXPECT_EQ(stored[2].lLbound, -1);
    LONG bound = 0;
    // Dimension numbers run from 1 to 3, so 0 and 4 are the nearest values outside.
    EXPECT_EQ(SafeArrayGetLBound(array.get(), 0, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(array.get(), 4, &bound), DISP_E_BADINDEX);

    Array empty = Make(VT_I4, {{0, 5}});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(empty.get(), 1, &bound), S_OK);
    EXPECT_EQ(bound, 4) << "an empty dimension ends one below its lower bound";
}

TEST(SafeArray, IndexChecksInEveryDimension) {
    struct Case {
        const char* name;
        std::vector<SAFEARRAYBOUND> bounds;
        std::vector<LONG> indices;
        HRESULT expected;
    };
    // {3, 5} accepts 5 to 7. "2D swapped" passes {0, 1}, which would be valid if the indices were
    // matched rightmost first, so it catches a check against the reversed stored bounds. In the
    // two "far" cases index minus lower bound does not fit a LONG (kLongMax + 3, kLongMin - 100),
    // so a check that relies on a plain LONG subtraction could overflow.
    const Case cases[] = {
        {"1D first", {{3, 5}}, {5}, S_OK},
        {"1D last", {{3, 5}}, {7}, S_OK},
        {"1D below", {{3, 5}}, {4}, DISP_E_BADINDEX},
        {"1D above", {{3, 5}}, {8}, DISP_E_BADINDEX},
        {"1D empty", {{0, 0}}, {0}, DISP_E_BADINDEX},
        {"2D corner", {{2, 1}, {3, 0}}, {2, 2}, S_OK},
        {"2D left below", {{2, 1}, {3, 0}}, {0, 0}, DISP_E_BADINDEX},
        {"2D right above", {{2, 1}, {3, 0}}, {1, 3}, DISP_E_BADINDEX},
        {"2D swapped", {{2, 1}, {3, 0}}, {0, 1}, DISP_E_BADINDEX},
        {"3D negative lower bounds", {{2, -3}, {2, -1}, {2, 100}}, {-2, 0, 101}, S_OK},
        {"3D middle above", {{2, -3}, {2, -1}, {2, 100}}, {-2, 1, 101}, DISP_E_BADINDEX},
        {"3D right far below", {{2, -3}, {2, -1}, {2, 100}}, {-3, -1, kLongMin}, DISP_E_BADINDEX},
        {"3D left far above", {{2, -3}, {2, -1}, {2, 100}}, {kLongMax, -1, 100}, DISP_E_BADINDEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array array = Make(VT_I4, c.bounds);
        ASSERT_NE(array, nullptr);
        LONG value = 42;
        void* element = nullptr;
        // All three element calls must give the same verdict for the same indices.
        EXPECT_EQ(SafeArrayPutElement(array.get(), c.indices.data(), &value), c.expected);
        EXPECT_EQ(SafeArrayPtrOfIndex(array.get(), c.indices.data(), &element), c.expected);
        // Cleared so that the 42 checked below can only have come out of the array.
        value = 0;
        EXPECT_EQ(SafeArrayGetElement(array.get(), c.indices.data(), &value), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(value, 42);
        }
    }
}

TEST(SafeArray, LeftmostIndexVariesFastestInMemory) {
    // A recordset's rows come back as [field, row]: each row's fields lie next to each other.
    constexpr LONG kFields = 3, kRows = 4;
    Array rows = Make(VT_I4, {{kFields, 0}, {kRows, 0}});
    ASSERT_NE(rows, nullptr);
    for (LONG row = 0; row < kRows; ++row) {
        for (LONG field = 0; field < kFields; ++field) {
            const LONG indices[] = {field, row};
            // The value is unique per cell because row stays below 100. Field 2 of row 3 holds 203
            // and must turn up in cell 2 + 3 * 3 = 11.
            const LONG value = field * 100 + row;
            ASSERT_EQ(SafeArrayPutElement(rows.get(), indices, &value), S_OK);
        }
    }
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(rows.get(), &data), S_OK);
    const auto* cells = static_cast<const LONG*>(data);
    for (LONG row = 0; row < kRows; ++row) {
        for (LONG field = 0; field < kFields; ++field) EXPECT_EQ(cells[field + kFields * row], field * 100 + row);
    }
    // Access holds a lock; without this call the handle's destroy would be refused at the end of
    // the test.
    EXPECT_EQ(SafeArrayUnaccessData(rows.get()), S_OK);

    // Three dimensions with lower bounds: element (l0+1, l1+2, l2+1) is cell 1 + 2*(2 + 3*1).
    Array cube = Make(VT_I2, {{2, -1}, {3, 5}, {2, 7}});
    ASSERT_NE(cube, nullptr);
    const LONG indices[] = {0, 7, 8};
    void* element = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(cube.get(), indices, &element), S_OK);
    // Subtracting the lower bounds {-1, 5, 7} from {0, 7, 8} gives offsets {1, 2, 1}, hence cell
    // 11. VT_I2 takes two bytes, so the distance is 22 bytes.
    EXPECT_EQ(static_cast<char*>(element) - static_cast<char*>(cube->pvData), (1 + 2 * (2 + 3 * 1)) * 2);
}

TEST(SafeArray, ElementSizesAndTypes) {
    struct Case {
        VARTYPE vt;
        UINT size;
    };
    // BSTR and interface elements are stored as pointers, so their size of 8 ties this table to a
    // 64-bit build.
    const Case cases[] = {{VT_I1, 1},   {VT_UI1, 1},     {VT_I2, 2},      {VT_UI2, 2},     {VT_BOOL, 2},
                          {VT_I4, 4},   {VT_UI4, 4},     {VT_R4, 4},      {VT_INT, 4},     {VT_UINT, 4},
                          {VT_ERROR, 4}, {VT_I8, 8},     {VT_UI8, 8},     {VT_R8, 8},      {VT_CY, 8},
                          {VT_DATE, 8}, {VT_BSTR, 8},    {VT_UNKNOWN, 8}, {VT_DISPATCH, 8}, {VT_VARIANT, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vt);
        Array array(SafeArrayCreateVector(c.vt, 0, 2));
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(SafeArrayGetElemsize(array.get()), c.size);
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(array.get(), &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
    }
    // The last entry shows that a by-reference flag is not stripped to leave a usable VT_I4.
    for (VARTYPE vt : std::initializer_list<VARTYPE>{VT_EMPTY, VT_NULL, VT_DECIMAL, VT_RECORD, VT_LPSTR, VARTYPE(VT_I4 | VT_BYREF)}) {
        SCOPED_TRACE(vt);
        EXPECT_EQ(SafeArrayCreateVector(vt, 0, 1), nullptr);
    }
}

TEST(SafeArray, RefusesShapesThatCannotBeAddressed) {
    // Two of these counts multiplied still fit 64 bits, but the third does not. A wrapped product
    // could pass for a small allocation, so the overflow has to be detected.
    const SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 3, huge), nullptr) << "total size overflows";
    // The upper bound would be kLongMax + 2 - 1, one more than a LONG can hold.
    const SAFEARRAYBOUND pastLongMax[] = {{2, kLongMax}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, pastLongMax), nullptr) << "upper bound is not a LONG";
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, pastLongMax), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
}

TEST(SafeArray, BstrElementsAreCopiedInAndOut) {
    Array array(SafeArrayCreateVector(VT_BSTR, 1, 2));
    ASSERT_NE(array, nullptr);
    const LONG first[] = {1};
    BSTR source = SysAllocStringLen(u"a\0b", 3);
    // For VT_BSTR the put takes the string itself, not the address of a BSTR variable as a VT_I4
    // put takes the address of a LONG. Getting an element does take the address of a BSTR.
    ASSERT_EQ(SafeArrayPutElement(array.get(), first, source), S_OK);
    SysFreeString(source);  // the array holds its own copy

    BSTR replacement = SysAllocString(u"second");
    ASSERT_EQ(SafeArrayPutElement(array.get(), first, replacement), S_OK);  // the old copy is freed
    SysFreeString(replacement);

    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array.get(), first, &out), S_OK);
    EXPECT_EQ(std::u16string(out, SysStringLen(out)), u"second");
    void* stored = nullptr;
    // The pointer returned addresses the slot, not the characters, so it is read as a BSTR*.
    ASSERT_EQ(SafeArrayPtrOfIndex(array.get(), first, &stored), S_OK);
    EXPECT_NE(*static_cast<BSTR*>(stored), out) << "GetElement hands out a copy";
    SysFreeString(out);

    // Putting an element's own string back must not free it first.
    ASSERT_EQ(SafeArrayPutElement(array.get(), first, *static_cast<BSTR*>(stored)), S_OK);
    EXPECT_EQ(qy::BstrToUtf8(*static_cast<BSTR*>(stored)), "second");

    const LONG second[] = {2};
    out = SysAllocString(u"overwritten, not freed");
    // GetElement overwrites out without freeing what it held. The second pointer keeps that string
    // reachable for the SysFreeString at the end.
    BSTR keep = out;
    ASSERT_EQ(SafeArrayGetElement(array.get(), second, &out), S_OK);
    EXPECT_EQ(out, nullptr) << "a never-set element is the null string";
    SysFreeString(keep);
}

TEST(SafeArray, InterfaceElementsHoldReferences) {
    auto* object = new Counted;
    {
        Array array(SafeArrayCreateVector(VT_UNKNOWN, 0, 2));
        ASSERT_NE(array, nullptr);
        const LONG index[] = {0};
        // Like a BSTR, an interface pointer is passed directly. The array adds its own reference,
        // making two with the test's.
        ASSERT_EQ(SafeArrayPutElement(array.get(), index, static_cast<IUnknown*>(object)), S_OK);
        EXPECT_EQ(object->Refs(), 2u);
        IUnknown* out = nullptr;
        ASSERT_EQ(SafeArrayGetElement(array.get(), index, &out), S_OK);
        EXPECT_EQ(out, object);
        EXPECT_EQ(object->Refs(), 3u);
        out->Release();

        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(array.get(), &copy), S_OK);
        // The test, the source element and the copied element hold one reference each; the unset
        // second element adds none.
        EXPECT_EQ(object->Refs(), 3u);
        EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
        EXPECT_EQ(object->Refs(), 2u);

        // Null is a legal value for an interface element and empties the slot, whereas a VT_I4 put
        // rejects a null value pointer.
        ASSERT_EQ(SafeArrayPutElement(array.get(), index, nullptr), S_OK);
        EXPECT_EQ(object->Refs(), 1u) << "replacing an element releases it";
        // Put back so that destroying the array has a reference to release.
        ASSERT_EQ(SafeArrayPutElement(array.get(), index, static_cast<IUnknown*>(object)), S_OK);
    }
    EXPECT_EQ(object->Refs(), 1u) << "destroying the array releases its elements";
    object->Release();
}

TEST(SafeArray, CopyIsDeepAndKeepsShape) {
    Array source = Make(VT_VARIANT, {{2, 1}, {1, -4}});
    ASSERT_NE(source, nullptr);
    // The leftmost index runs from 1 to 2 and the rightmost can only be -4, so this is the second
    // cell; the first stays unset.
    const LONG at[] = {2, -4};
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"Druck");
    ASSERT_EQ(SafeArrayPutElement(source.get(), at, &text), S_OK);
    // Clearing the caller's VARIANT frees its string, so the text compared later must belong to
    // the arrays.
    VariantClear(&text);
    // The source stays locked during the copy, which makes a lock count carried over to the copy
    // visible.
    ASSERT_EQ(SafeArrayLock(source.get()), S_OK);

    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(source.get(), &raw), S_OK);
    Array copy(raw);
    EXPECT_EQ(copy->cLocks, 0u) << "a copy starts unlocked";
    EXPECT_EQ(SafeArrayUnlock(source.get()), S_OK);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(copy.get(), &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);
    LONG bound = 0;
    ASSERT_EQ(SafeArrayGetLBound(copy.get(), 2, &bound), S_OK);
    EXPECT_EQ(bound, -4);

    VARIANT* inSource = nullptr;
    VARIANT* inCopy = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(source.get(), at, reinterpret_cast<void**>(&inSource)), S_OK);
    ASSERT_EQ(SafeArrayPtrOfIndex(copy.get(), at, reinterpret_cast<void**>(&inCopy)), S_OK);
    ASSERT_EQ(inCopy->vt, VT_BSTR);
    EXPECT_NE(inCopy->bstrVal, inSource->bstrVal);
    EXPECT_EQ(qy::BstrToUtf8(inCopy->bstrVal), "Druck");

    // A borrowed non-null pointer, so the test can see that copying null writes null. Nothing is
    // leaked by overwriting it, as source keeps ownership.
    SAFEARRAY* none = source.get();
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(SafeArray, LockingGuardsDestruction) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 4);
    ASSERT_NE(array, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    EXPECT_EQ(data, array->pvData);
    // Second lock: the open access already counts as one, so two releases are needed before the
    // array can go.
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);

    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | VT_R8;
    // From here the VARIANT owns the array, and the final destruction goes through VariantClear. A
    // refused clear must leave vt and parray intact so that it can be repeated.
    holder.parray = array;
    EXPECT_EQ(VariantClear(&holder), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(holder.parray, array) << "the VARIANT still owns the locked array";

    EXPECT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED) << "one access is still open";
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    // The count is back at zero; one unlock too many is reported instead of wrapping the count.
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
    EXPECT_EQ(VariantClear(&holder), S_OK);
    EXPECT_EQ(holder.vt, VT_EMPTY);
}

TEST(SafeArray, NullArguments) {
    Array array(SafeArrayCreateVector(VT_I4, 0, 1));
    ASSERT_NE(array, nullptr);
    const LONG index[] = {0};
    LONG value = 0;
    void* pointer = nullptr;
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayPutElement(array.get(), index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(array.get(), nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(nullptr, index, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(array.get(), index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPtrOfIndex(array.get(), index, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(nullptr, &pointer), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
    // Destroying null is a harmless no-op, and GetDim, which has no HRESULT to return, answers 0.
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
}

}  // namespace
