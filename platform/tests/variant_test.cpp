// VARIANT lifetime (clear, deep copy, references) and VariantChangeType: the table of conversions shows
// range checks, rounding, text in the C locale, BOOL as -1/0 and DATE text; the other tests show that a
// failed conversion leaves the destination alone and that in-place and VT_BYREF sources work.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"

namespace {

using namespace std::string_literals;

// Given as the flags argument in two calls below, an in-place conversion of text and a refused
// conversion of an object; the results expected there are the ordinary ones.
constexpr USHORT VARIANT_NOVALUEPROP = 0x1;

// Owns one VARIANT; copies are deep.
class Var {
public:
    Var() { VariantInit(&v); }
    // Delegating to Var() first makes v a valid empty VARIANT, because VariantCopy clears its
    // destination before filling it and must not find random bytes there. The check is EXPECT
    // since ASSERT contains a return, which a constructor does not allow. Copying a Var of a type
    // that VariantCopy refuses, such as VT_DECIMAL, records a test failure.
    Var(const Var& other) : Var() { EXPECT_EQ(VariantCopy(&v, &other.v), S_OK); }
    Var& operator=(const Var&) = delete;
    ~Var() { VariantClear(&v); }  // refuses, and so leaves alone, the bad types some cases hold
    VARIANT v;
};

// A VARIANT of `vt` whose data bytes are those of `value` (whose C++ type has the size of vt's data).
template <typename T>
Var Raw(VARTYPE vt, T value) {
    Var var;
    var.v.vt = vt;
    // The members of the union share one address, so writing at llVal fills whichever member vt
    // selects. Only sizeof value bytes are written, while Same compares all eight of llVal, so for
    // a narrow type such as VT_UI1 the remaining bytes have to agree on both sides as well.
    std::memcpy(&var.v.llVal, &value, sizeof value);
    return var;
}

Var Text(std::u16string_view text) {
    Var var;
    var.v.vt = VT_BSTR;
    // The length is passed explicitly so that a text with a zero character inside, like the BSTR
    // row of the round trip, is not cut there. The string has to come from the BSTR allocator
    // because VariantClear frees it when the Var goes.
    var.v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return var;
}

// For failure messages. Anything but a BSTR is shown as its eight raw data bytes read as one
// signed integer, so a VT_R8 of 1.0 appears as 4607182418800017408, not as 1.
std::string Describe(const VARIANT& v) {
    if (v.vt == VT_BSTR) return "BSTR \"" + qy::BstrToUtf8(v.bstrVal) + "\"";
    return "vt " + std::to_string(v.vt) + " bits " + std::to_string(v.llVal);
}

::testing::AssertionResult Same(const VARIANT& actual, const VARIANT& expected) {
    // The types must agree before the data is looked at. Two BSTRs are compared by content, since
    // equal strings have different addresses, and by byte length too. Everything else is compared
    // bit for bit: floating-point results must match to the last bit, 0.0 differs from -0.0, and
    // arrays, objects and references are equal only when the pointers are.
    const bool same = actual.vt == expected.vt &&
                      (actual.vt == VT_BSTR ? qy::BstrToUtf8(actual.bstrVal) == qy::BstrToUtf8(expected.bstrVal) &&
                                                  SysStringByteLen(actual.bstrVal) == SysStringByteLen(expected.bstrVal)
                                            : actual.llVal == expected.llVal);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(actual) << ", expected " << Describe(expected);
}

// An object whose reference count the tests can read; the tests' own reference is the first one.
struct Counted : qy::ComObject<IUnknown> {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }  // never asked
    // Release returns the count that is left, so raising it first and dropping it again reads the
    // current value: with three references it goes to 4 and back, and returns 3. The caller must
    // still hold a reference, or the object may already be gone.
    ULONG Refs() { return AddRef(), Release(); }
};

// Each value is deep-copied, converted to the type in via and converted back, and must return with
// the same bits. The intermediate form therefore has to carry the full precision of the value.
TEST(Variant, RoundTripPerType) {
    struct Case {
        const char* name;
        Var value;
        VARTYPE via;  // the type converted to and back from
    };
    // The values are ones that a careless path would damage. -9007199254740993 is -(2^53 + 1),
    // which a double cannot hold, so I8 must not pass through one. 0.1 + 0.2 is
    // 0.30000000000000004 and needs 17 digits. The CY integer 12345678 stands for 1234.5678, as a
    // CY counts ten-thousandths. ERROR goes through VT_I4 because its conversion to text is
    // refused, as the table in the next test shows.
    const Case cases[] = {
        {"EMPTY", Var(), VT_BSTR},
        {"I1", Raw(VT_I1, std::int8_t{-100}), VT_BSTR},
        {"UI1", Raw(VT_UI1, std::uint8_t{200}), VT_BSTR},
        {"I2", Raw(VT_I2, std::int16_t{-30000}), VT_BSTR},
        {"UI2", Raw(VT_UI2, std::uint16_t{60000}), VT_BSTR},
        {"I4", Raw(VT_I4, std::int32_t{-2000000000}), VT_BSTR},
        {"UI4", Raw(VT_UI4, std::uint32_t{4000000000u}), VT_BSTR},
        {"I8 beyond a double's precision", Raw(VT_I8, std::int64_t{-9007199254740993}), VT_BSTR},
        {"UI8 max", Raw(VT_UI8, std::numeric_limits<std::uint64_t>::max()), VT_BSTR},
        {"INT", Raw(VT_INT, std::int32_t{-5}), VT_BSTR},
        {"UINT", Raw(VT_UINT, std::uint32_t{7}), VT_BSTR},
        {"R4", Raw(VT_R4, 0.1f), VT_BSTR},
        {"R8", Raw(VT_R8, 0.1 + 0.2), VT_BSTR},
        {"BOOL", Raw(VT_BOOL, VARIANT_TRUE), VT_BSTR},
        {"BSTR", Text(u"Z\u00E4hler\0 7"s), VT_BSTR},
        {"DATE", Raw(VT_DATE, 45000.5), VT_BSTR},
        {"CY", Raw(VT_CY, std::int64_t{12345678}), VT_BSTR},
        {"ERROR", Raw(VT_ERROR, E_FAIL), VT_I4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Var copy(c.value);
        EXPECT_TRUE(Same(copy.v, c.value.v));
        if (c.value.v.vt == VT_BSTR) {
            // A shared pointer would be freed twice, once by each Var.
            EXPECT_NE(copy.v.bstrVal, c.value.v.bstrVal);
        }

        Var there;
        // Fatal, because the way back reads what this call stored. The source is the copy, so a
        // damaged copy would show up here as well.
        ASSERT_EQ(VariantChangeType(&there.v, &copy.v, 0, c.via), S_OK);
        EXPECT_EQ(there.v.vt, c.via);
        Var back;
        ASSERT_EQ(VariantChangeType(&back.v, &there.v, 0, c.value.v.vt), S_OK) << Describe(there.v);
        // In the EMPTY row, there holds an empty text, and converting that to VT_EMPTY has to give
        // an empty VARIANT again.
        EXPECT_TRUE(Same(back.v, c.value.v));
        EXPECT_EQ(VariantClear(&copy.v), S_OK);
        // Clearing also resets the type, so the second VariantClear, made by the destructor of
        // copy, finds nothing left to free.
        EXPECT_EQ(copy.v.vt, VT_EMPTY);
    }
}

// Each row is one conversion into a fresh, empty destination. A row that expects S_OK names the
// exact result; a row that expects an error requires the destination to be still empty afterwards.
TEST(Variant, ChangeTypeTable) {
    // A NaN compares false with every bound, so a range check that only asks whether the value is
    // below the minimum or above the maximum would let it pass. The rows using it demand
    // DISP_E_OVERFLOW.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Converting a floating-point value that does not fit to an integer type is undefined in C++,
    // so infinities have to be caught before the cast, in both directions.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // The source type decides how the bits are read. A BOOL counts as -1 whenever it is not
        // zero, so even a stored 1 becomes -1 as I2. A DATE counts days from 1899-12-30, and its
        // fraction is the time of day whatever the sign: -1.25 is one day back, 1899-12-29, at a
        // quarter of a day, 06:00. Seconds are rounded, so 59.6 seconds past midnight reads
        // 00:01:00.
        Var from;
        // The target type sets the limits. BOOL is a special case: TRUE fills an unsigned target
        // with ones, giving 255 as UI1 and 65535 as UI2, whereas an I4 of -1 is refused for UI4.
        // Reference, DECIMAL and VARIANT targets are bad types whatever the source holds.
        VARTYPE to;
        // DISP_E_OVERFLOW is for a value that can be read but does not fit, DISP_E_TYPEMISMATCH
        // for text that does not parse or a pair of types that does not convert, and
        // DISP_E_BADVARTYPE for a type that is not served. E_FAIL to UI4 is an overflow because
        // the code is a negative number, -2147467259, when read as a signed 32-bit integer.
        HRESULT hr;
        // Rows that fail give {}, an empty Var that the loop does not consult.
        Var expected;  // when hr is S_OK
    };
    // Rounding comes before the range check: 255.5 lies halfway between 255 and 256, goes to the
    // even 256 and no longer fits UI1, while 254.5 goes to 254 and does, and -0.4 becomes 0. A CY
    // holds ten-thousandths, so 25000 is 2.5 and rounds to 2, but 25001 is 2.5001, past the half,
    // and rounds to 3. Text follows the same rule: "2.5" gives 2 and "-3.5" gives -4.
    const Case cases[] = {
        // Range.
        {"300 to UI1", Raw(VT_I4, 300), VT_UI1, DISP_E_OVERFLOW, {}},
        {"-1 to UI4", Raw(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, {}},
        {"UI8 max to I8", Raw(VT_UI8, ~0ull), VT_I8, DISP_E_OVERFLOW, {}},
        {"I8 -1 to UI8", Raw(VT_I8, -1ll), VT_UI8, DISP_E_OVERFLOW, {}},
        {"1e300 to I4", Raw(VT_R8, 1e300), VT_I4, DISP_E_OVERFLOW, {}},
        {"NaN to I4", Raw(VT_R8, nan), VT_I4, DISP_E_OVERFLOW, {}},
        {"infinity to I8", Raw(VT_R8, inf), VT_I8, DISP_E_OVERFLOW, {}},
        {"-infinity to UI1", Raw(VT_R8, -inf), VT_UI1, DISP_E_OVERFLOW, {}},
        {"NaN R4 to I2", Raw(VT_R4, std::numeric_limits<float>::quiet_NaN()), VT_I2, DISP_E_OVERFLOW, {}},
        {"255.5 rounds to 256, past UI1", Raw(VT_R8, 255.5), VT_UI1, DISP_E_OVERFLOW, {}},
        {"-0.4 to UI1", Raw(VT_R8, -0.4), VT_UI1, S_OK, Raw(VT_UI1, std::uint8_t{0})},
        {"1.8e19 fits UI8", Raw(VT_R8, 1.8e19), VT_UI8, S_OK, Raw(VT_UI8, 18000000000000000000ull)},
        {"9.3e18 past I8", Raw(VT_R8, 9.3e18), VT_I8, DISP_E_OVERFLOW, {}},
        {"1e300 to R4", Raw(VT_R8, 1e300), VT_R4, DISP_E_OVERFLOW, {}},
        {"I8 max to CY", Raw(VT_I8, std::numeric_limits<std::int64_t>::max()), VT_CY, DISP_E_OVERFLOW, {}},
        {"text 1e300 to I4", Text(u"1e300"), VT_I4, DISP_E_OVERFLOW, {}},
        {"text of 20 digits to I8", Text(u"99999999999999999999"), VT_I8, DISP_E_OVERFLOW, {}},
        {"text 1e400 to R8", Text(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
        {"R8 1e7 to DATE", Raw(VT_R8, 1e7), VT_DATE, DISP_E_OVERFLOW, {}},
        {"DATE 1e7 to text", Raw(VT_DATE, 1e7), VT_BSTR, DISP_E_OVERFLOW, {}},
        // Rounding half to even.
        {"2.5 to I4", Raw(VT_R8, 2.5), VT_I4, S_OK, Raw(VT_I4, 2)},
        {"3.5 to I4", Raw(VT_R8, 3.5), VT_I4, S_OK, Raw(VT_I4, 4)},
        {"-2.5 to I4", Raw(VT_R8, -2.5), VT_I4, S_OK, Raw(VT_I4, -2)},
        {"-3.5 to I4", Raw(VT_R8, -3.5), VT_I4, S_OK, Raw(VT_I4, -4)},
        {"2.5000001 to I4", Raw(VT_R8, 2.5000001), VT_I4, S_OK, Raw(VT_I4, 3)},
        {"R4 0.5 to I2", Raw(VT_R4, 0.5f), VT_I2, S_OK, Raw(VT_I2, std::int16_t{0})},
        {"254.5 to UI1", Raw(VT_R8, 254.5), VT_UI1, S_OK, Raw(VT_UI1, std::uint8_t{254})},
        {"text 2.5 to I4", Text(u"2.5"), VT_I4, S_OK, Raw(VT_I4, 2)},
        {"text -3.5 to I4", Text(u"-3.5"), VT_I4, S_OK, Raw(VT_I4, -4)},
        {"DATE 2.5 to I4", Raw(VT_DATE, 2.5), VT_I4, S_OK, Raw(VT_I4, 2)},
        {"CY 2.5 to I4", Raw(VT_CY, std::int64_t{25000}), VT_I4, S_OK, Raw(VT_I4, 2)},
        {"CY 3.5 to I4", Raw(VT_CY, std::int64_t{35000}), VT_I4, S_OK, Raw(VT_I4, 4)},
        {"CY -2.5 to I4", Raw(VT_CY, std::int64_t{-25000}), VT_I4, S_OK, Raw(VT_I4, -2)},
        {"CY 2.5001 to I4", Raw(VT_CY, std::int64_t{25001}), VT_I4, S_OK, Raw(VT_I4, 3)},
        {"1.5 to CY", Raw(VT_R8, 1.5), VT_CY, S_OK, Raw(VT_CY, std::int64_t{15000})},
        // Type mismatch.
        {"abc to I4", Text(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"empty text to I4", Text(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"trailing letters", Text(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"inner blank", Text(u"1 2"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"hex", Text(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"decimal comma", Text(u"2,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"inf text", Text(u"inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"abc to BOOL", Text(u"abc"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"NULL to I4", Raw(VT_NULL, 0), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"NULL to text", Raw(VT_NULL, 0), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"ERROR to R8", Raw(VT_ERROR, E_FAIL), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"ERROR to text", Raw(VT_ERROR, E_FAIL), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"R8 to ERROR", Raw(VT_R8, 1.0), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
        {"UI2 to ERROR", Raw(VT_UI2, std::uint16_t{5}), VT_ERROR, S_OK, Raw(VT_ERROR, 5)},
        {"ERROR to UI4 out of range", Raw(VT_ERROR, E_FAIL), VT_UI4, DISP_E_OVERFLOW, {}},
        {"month 13", Text(u"2024-13-01 00:00:00"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {"February 30", Text(u"2024-02-30"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {"hour 24", Text(u"2024-02-01 24:00:00"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {"number to DATE via text", Text(u"45000"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        // BOOL.
        {"5 to BOOL", Raw(VT_I4, 5), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_TRUE)},
        {"0.1 to BOOL", Raw(VT_R8, 0.1), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_TRUE)},
        {"0 to BOOL", Raw(VT_I4, 0), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_FALSE)},
        {"CY 0.0001 to BOOL", Raw(VT_CY, std::int64_t{1}), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_TRUE)},
        {"text True", Text(u"True"), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_TRUE)},
        {"text  TRUE  ", Text(u" TRUE "), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_TRUE)},
        {"text false", Text(u"false"), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_FALSE)},
        {"text -1", Text(u"-1"), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_TRUE)},
        {"text 2", Text(u"2"), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_TRUE)},
        {"text 0.0", Text(u"0.0"), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_FALSE)},
        {"TRUE to I4", Raw(VT_BOOL, VARIANT_TRUE), VT_I4, S_OK, Raw(VT_I4, -1)},
        {"TRUE to UI1", Raw(VT_BOOL, VARIANT_TRUE), VT_UI1, S_OK, Raw(VT_UI1, std::uint8_t{255})},
        {"TRUE to UI2", Raw(VT_BOOL, VARIANT_TRUE), VT_UI2, S_OK, Raw(VT_UI2, std::uint16_t{65535})},
        {"TRUE to R8", Raw(VT_BOOL, VARIANT_TRUE), VT_R8, S_OK, Raw(VT_R8, -1.0)},
        {"TRUE to CY", Raw(VT_BOOL, VARIANT_TRUE), VT_CY, S_OK, Raw(VT_CY, std::int64_t{-10000})},
        {"odd TRUE 1 to I2", Raw(VT_BOOL, std::int16_t{1}), VT_I2, S_OK, Raw(VT_I2, std::int16_t{-1})},
        {"TRUE to text", Raw(VT_BOOL, VARIANT_TRUE), VT_BSTR, S_OK, Text(u"True")},
        {"FALSE to text", Raw(VT_BOOL, VARIANT_FALSE), VT_BSTR, S_OK, Text(u"False")},
        // Numbers as text, C locale.
        {"-42", Raw(VT_I4, -42), VT_BSTR, S_OK, Text(u"-42")},
        {"UI8 max", Raw(VT_UI8, ~0ull), VT_BSTR, S_OK, Text(u"18446744073709551615")},
        {"R8 0.5", Raw(VT_R8, 0.5), VT_BSTR, S_OK, Text(u"0.5")},
        {"R8 1e20", Raw(VT_R8, 1e20), VT_BSTR, S_OK, Text(u"1e+20")},
        {"R4 0.1", Raw(VT_R4, 0.1f), VT_BSTR, S_OK, Text(u"0.1")},
        {"CY 1.2345", Raw(VT_CY, std::int64_t{12345}), VT_BSTR, S_OK, Text(u"1.2345")},
        {"CY -0.5", Raw(VT_CY, std::int64_t{-5000}), VT_BSTR, S_OK, Text(u"-0.5")},
        {"CY 7", Raw(VT_CY, std::int64_t{70000}), VT_BSTR, S_OK, Text(u"7")},
        {"CY min", Raw(VT_CY, std::numeric_limits<std::int64_t>::min()), VT_BSTR, S_OK,
         Text(u"-922337203685477.5808")},
        {"blanks around", Text(u" \t42 "), VT_I4, S_OK, Raw(VT_I4, 42)},
        {"plus sign", Text(u"+7"), VT_I4, S_OK, Raw(VT_I4, 7)},
        {"exponent to integer", Text(u"1e3"), VT_I4, S_OK, Raw(VT_I4, 1000)},
        {"I8 min exactly", Text(u"-9223372036854775808"), VT_I8, S_OK,
         Raw(VT_I8, std::numeric_limits<std::int64_t>::min())},
        {"UI8 max exactly", Text(u"18446744073709551615"), VT_UI8, S_OK, Raw(VT_UI8, ~0ull)},
        {"small exponent", Text(u"1.5e-3"), VT_R8, S_OK, Raw(VT_R8, 0.0015)},
        {"leading point", Text(u".5"), VT_R8, S_OK, Raw(VT_R8, 0.5)},
        {"text 1.5 to CY", Text(u"1.5"), VT_CY, S_OK, Raw(VT_CY, std::int64_t{15000})},
        {"text 1e40 to R4", Text(u"1e40"), VT_R4, DISP_E_OVERFLOW, {}},
        // Dates.
        {"DATE to text", Raw(VT_DATE, 45000.5), VT_BSTR, S_OK, Text(u"2023-03-15 12:00:00")},
        {"epoch to text", Raw(VT_DATE, 0.0), VT_BSTR, S_OK, Text(u"1899-12-30 00:00:00")},
        {"before the epoch", Raw(VT_DATE, -1.25), VT_BSTR, S_OK, Text(u"1899-12-29 06:00:00")},
        {"rounds to the second", Raw(VT_DATE, 1.0 + 59.6 / 86400), VT_BSTR, S_OK, Text(u"1899-12-31 00:01:00")},
        {"last second", Raw(VT_DATE, 2958465.0 + 86399.0 / 86400), VT_BSTR, S_OK, Text(u"9999-12-31 23:59:59")},
        {"text to DATE", Text(u"1899-12-29 06:00:00"), VT_DATE, S_OK, Raw(VT_DATE, -1.25)},
        {"day alone", Text(u"2023-03-15"), VT_DATE, S_OK, Raw(VT_DATE, 45000.0)},
        {"leap day", Text(u"2024-02-29 18:00:00"), VT_DATE, S_OK, Raw(VT_DATE, 45351.75)},
        {"I4 to DATE", Raw(VT_I4, 45000), VT_DATE, S_OK, Raw(VT_DATE, 45000.0)},
        // EMPTY and NULL.
        {"EMPTY to I4", Var(), VT_I4, S_OK, Raw(VT_I4, 0)},
        {"EMPTY to text", Var(), VT_BSTR, S_OK, Text(u"")},
        {"EMPTY to BOOL", Var(), VT_BOOL, S_OK, Raw(VT_BOOL, VARIANT_FALSE)},
        {"EMPTY to NULL", Var(), VT_NULL, S_OK, Raw(VT_NULL, 0)},
        {"I4 to EMPTY", Raw(VT_I4, 9), VT_EMPTY, S_OK, Var()},
        {"I4 to NULL", Raw(VT_I4, 9), VT_NULL, DISP_E_TYPEMISMATCH, {}},
        // Types that cannot be targets or sources.
        {"to BYREF", Raw(VT_I4, 1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, {}},
        {"to DECIMAL", Raw(VT_I4, 1), VT_DECIMAL, DISP_E_BADVARTYPE, {}},
        {"to VARIANT", Raw(VT_I4, 1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
        {"from type 15", Raw(VARTYPE{15}, 1), VT_I4, DISP_E_BADVARTYPE, {}},
        {"from VECTOR", Raw(VT_I4 | VT_VECTOR, 1), VT_I4, DISP_E_BADVARTYPE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Var out;
        // Fatal, so the first row with a wrong result code ends the test and the rows after it do
        // not run; the trace names the row.
        ASSERT_EQ(VariantChangeType(&out.v, &c.from.v, 0, c.to), c.hr) << Describe(out.v);
        // On a failing row out must still be the empty VARIANT it started as. The conditional
        // yields a plain VARIANT, not a Var, so it merely borrows the expected string, which is
        // freed once, by the table.
        EXPECT_TRUE(Same(out.v, c.hr == S_OK ? c.expected.v : Var().v));
    }
}

TEST(Variant, FailedChangeLeavesDestinationAndInPlaceWorks) {
    Var keep = Text(u"keep");
    // The address is kept, not just the text, so that freeing the string and allocating an equal
    // one would not pass for leaving it alone.
    const BSTR original = keep.v.bstrVal;
    const Var bad = Text(u"abc");
    EXPECT_EQ(VariantChangeType(&keep.v, &bad.v, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(keep.v.vt, VT_BSTR);
    EXPECT_EQ(keep.v.bstrVal, original);

    Var self = Text(u"12");
    // Source and destination are the same VARIANT, so the result has to be complete before the old
    // string is freed; clearing first would destroy the text being parsed.
    ASSERT_EQ(VariantChangeType(&self.v, &self.v, VARIANT_NOVALUEPROP, VT_I4), S_OK);  // the text is freed
    EXPECT_TRUE(Same(self.v, Raw(VT_I4, 12).v));
    ASSERT_EQ(VariantChangeType(&self.v, &self.v, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Same(self.v, Text(u"12").v));
    // A refused conversion in place must not lose the source, which is also the destination: self
    // still reads "12" afterwards.
    EXPECT_EQ(VariantChangeType(&self.v, &self.v, 0, VT_UI1 | VT_ARRAY), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(Same(self.v, Text(u"12").v));
}

TEST(Variant, ArraysCopyDeeplyAndOnlyToTheirOwnType) {
    Var strings;
    strings.v.vt = VT_ARRAY | VT_BSTR;
    // A lower bound of 0 and one element, so the only valid index is 0, the one in first.
    strings.v.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(strings.v.parray, nullptr);
    const LONG first[] = {0};
    BSTR text = SysAllocString(u"Ventil");
    ASSERT_EQ(SafeArrayPutElement(strings.v.parray, first, text), S_OK);
    // SafeArrayPutElement stores a copy of the string, so this one still belongs to the test.
    SysFreeString(text);

    Var converted;
    ASSERT_EQ(VariantChangeType(&converted.v, &strings.v, 0, VT_ARRAY | VT_BSTR), S_OK);
    // Even with the type unchanged, the conversion has to build a second array, since strings and
    // converted each destroy their own.
    ASSERT_NE(converted.v.parray, strings.v.parray);
    BSTR* inOriginal = nullptr;
    BSTR* inCopy = nullptr;
    // This gives the address of the slot inside the array, not a copy of the string, so there is
    // nothing to free and the two stored pointers can be compared directly.
    ASSERT_EQ(SafeArrayPtrOfIndex(strings.v.parray, first, reinterpret_cast<void**>(&inOriginal)), S_OK);
    ASSERT_EQ(SafeArrayPtrOfIndex(converted.v.parray, first, reinterpret_cast<void**>(&inCopy)), S_OK);
    // A new array that shared the element strings would still have them freed twice, once with
    // each array.
    EXPECT_NE(*inCopy, *inOriginal);
    EXPECT_EQ(qy::BstrToUtf8(*inCopy), "Ventil");

    Var out;
    // An array converts to its own array type alone. Even VT_EMPTY is refused here, although a
    // plain I4 converts to it. The casts give the list one element type, which the loop needs to
    // deduce it.
    for (VARTYPE to : {VARTYPE(VT_ARRAY | VT_VARIANT), VARTYPE(VT_BSTR), VARTYPE(VT_EMPTY)}) {
        SCOPED_TRACE(to);
        EXPECT_EQ(VariantChangeType(&out.v, &strings.v, 0, to), DISP_E_TYPEMISMATCH);
    }
}

TEST(Variant, ByRefIsReadThroughAndNeverFreed) {
    // These are declared ahead of the references to them, and locals are destroyed in reverse
    // order, so number, text and inner outlive the VARIANTs that point at them.
    LONG number = 7;
    BSTR text = SysAllocString(u"Tank");
    Var inner = Raw(VT_R8, 2.5);

    // Raw stores the bytes of the pointer here, not those of the number, which is the layout a
    // VT_BYREF type calls for.
    Var byRefNumber = Raw(VT_I4 | VT_BYREF, &number);
    Var byRefText = Raw(VT_BSTR | VT_BYREF, &text);
    Var byRefVariant = Raw(VT_VARIANT | VT_BYREF, &inner.v);
    Var out;
    ASSERT_EQ(VariantChangeType(&out.v, &byRefNumber.v, 0, VT_R8), S_OK);
    EXPECT_TRUE(Same(out.v, Raw(VT_R8, 7.0).v));
    // The type matches apart from the reference, yet the string must be duplicated: out will free
    // what it holds, while the original belongs to the test.
    ASSERT_EQ(VariantChangeType(&out.v, &byRefText.v, 0, VT_BSTR), S_OK);
    EXPECT_NE(out.v.bstrVal, text) << "a copy, owned by out";
    EXPECT_TRUE(Same(out.v, Text(u"Tank").v));
    // Two steps in one call: the reference leads to the inner VARIANT, an R8 of 2.5, which is then
    // rounded to the even 2. The string out held before is replaced.
    ASSERT_EQ(VariantChangeType(&out.v, &byRefVariant.v, 0, VT_I4), S_OK);
    EXPECT_TRUE(Same(out.v, Raw(VT_I4, 2).v));

    Var shallow(byRefText);
    EXPECT_EQ(shallow.v.pbstrVal, &text) << "copying a reference copies the pointer";
    EXPECT_EQ(VariantClear(&byRefText.v), S_OK);
    EXPECT_EQ(VariantClear(&shallow.v), S_OK);
    EXPECT_EQ(qy::BstrToUtf8(text), "Tank") << "clearing a reference leaves what it points at";
    // The only release of this string; neither of the two references cleared above may have freed
    // it.
    SysFreeString(text);

    // The cast keeps the pointer type that the VARTYPE promises. A null reference has to be turned
    // down before it is read, with E_INVALIDARG and not as a conversion error.
    Var dangling = Raw(VT_I4 | VT_BYREF, static_cast<LONG*>(nullptr));
    EXPECT_EQ(VariantChangeType(&out.v, &dangling.v, 0, VT_I4), E_INVALIDARG);
}

TEST(Variant, InterfacesAreReferencedNotConverted) {
    auto* object = new Counted;
    {
        Var held;
        held.v.vt = VT_UNKNOWN;
        held.v.punkVal = object;  // takes the creator's reference
        // This second reference belongs to the test and keeps the object alive after the block,
        // when every Var is gone.
        object->AddRef();
        Var copy(held);
        // One reference each for held, the test and copy.
        EXPECT_EQ(object->Refs(), 3u);
        Var changed;
        ASSERT_EQ(VariantChangeType(&changed.v, &held.v, 0, VT_UNKNOWN), S_OK);
        // Converting to the same interface type hands over the same object with one more
        // reference, so changed makes the count 4.
        EXPECT_EQ(changed.v.punkVal, object);
        EXPECT_EQ(object->Refs(), 4u);
        // changed is the destination and already holds the object. Had a refused conversion
        // cleared it first, the count would drop to 3, which the check after the next call would
        // notice.
        EXPECT_EQ(VariantChangeType(&changed.v, &held.v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(VariantChangeType(&changed.v, &held.v, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(object->Refs(), 4u);
        ASSERT_EQ(VariantChangeType(&changed.v, &changed.v, 0, VT_EMPTY), S_OK);
        EXPECT_EQ(object->Refs(), 3u) << "emptying in place releases";
    }
    // held and copy released theirs at the end of the block, and changed was already empty, so the
    // test's own reference is left.
    EXPECT_EQ(object->Refs(), 1u);
    object->Release();
}

TEST(Variant, CopyAndClearRefuseBadTypes) {
    Var dest = Text(u"kept");
    // A plain VARIANT with just its type set; it owns nothing, so nothing leaks when VariantClear
    // refuses it.
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = VT_DECIMAL;
    // The source type has to be checked before the destination is cleared, or "kept" would be lost
    // to a copy that then fails.
    EXPECT_EQ(VariantCopy(&dest.v, &bad), DISP_E_BADVARTYPE);
    EXPECT_TRUE(Same(dest.v, Text(u"kept").v));
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    // Copying onto itself must not clear first, since that would free the very string about to be
    // copied.
    EXPECT_EQ(VariantCopy(&dest.v, &dest.v), S_OK);
    EXPECT_TRUE(Same(dest.v, Text(u"kept").v));
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(nullptr, &dest.v, 0, VT_I4), E_INVALIDARG);
}

}  // namespace
