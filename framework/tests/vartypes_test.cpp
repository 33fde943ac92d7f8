// VARTYPE names both ways and element sizes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/base/vartypes.h"

namespace {

// Every name of the map with its standard Automation number.
const std::map<std::string, VARTYPE> kNames = {
    {"VT_EMPTY", 0},     {"VT_NULL", 1},         {"VT_I2", 2},
    {"VT_I4", 3},        {"VT_R4", 4},           {"VT_R8", 5},
    {"VT_CY", 6},        {"VT_DATE", 7},         {"VT_BSTR", 8},
    {"VT_DISPATCH", 9},  {"VT_ERROR", 10},       {"VT_BOOL", 11},
    {"VT_VARIANT", 12},  {"VT_UNKNOWN", 13},     {"VT_I1", 16},
    {"VT_UI1", 17},      {"VT_UI2", 18},         {"VT_UI4", 19},
    {"VT_I8", 20},       {"VT_UI8", 21},         {"VT_INT", 22},
    {"VT_UINT", 23},     {"VT_VOID", 24},        {"VT_HRESULT", 25},
    {"VT_PTR", 26},      {"VT_SAFEARRAY", 27},   {"VT_CARRAY", 28},
    {"VT_USERDEFINED", 29}, {"VT_LPSTR", 30},    {"VT_LPWSTR", 31},
    {"VT_FILETIME", 64}, {"VT_BLOB", 65},        {"VT_STREAM", 66},
    {"VT_STORAGE", 67},  {"VT_STREAMED_OBJECT", 68}, {"VT_STORED_OBJECT", 69},
    {"VT_BLOB_OBJECT", 70}, {"VT_CF", 71},       {"VT_CLSID", 72},
};

TEST(VartypesTest, NamesToNumbers) {
    const qy::CVARTYPEMap& map = qy::TheVARTYPEMap();
    for (const auto& [name, vt] : kNames) {
        EXPECT_EQ(map.Lookup(name), vt) << name;
    }
    // Names match exactly; anything else is VT_ERROR.
    for (const char* name : {"vt_ui2", "VT_DECIMAL", "VT_RECORD", "", "VT_UI2 ", " VT_UI2", "VT_UI", "UI2"}) {
        EXPECT_EQ(map.Lookup(name), 10) << '"' << name << '"';
    }
}

TEST(VartypesTest, NumbersToNames) {
    std::map<VARTYPE, std::string> names;
    for (const auto& [name, vt] : kNames) {
        names[vt] = name;
    }
    // 14 (VT_DECIMAL), 15, 32-63, 73 and up, and numbers with modifier bits have no name.
    for (VARTYPE vt = 0; vt < 0x2100; ++vt) {
        auto found = names.find(vt);
        EXPECT_EQ(qy::TheVARTYPEMap().NameOf(vt), found != names.end() ? found->second : "") << vt;
    }
}

TEST(VartypesTest, ElementSizes) {
    const std::map<VARTYPE, DWORD> fixed = {
        {16, 1}, {17, 1},                              // I1, UI1
        {2, 2},  {11, 2}, {18, 2},                     // I2, BOOL, UI2
        {3, 4},  {4, 4},  {19, 4}, {22, 4}, {23, 4},   // I4, R4, UI4, INT, UINT
        {5, 8},  {20, 8}, {21, 8},                     // R8, I8, UI8
    };
    for (VARTYPE vt = 0; vt < 0x2100; ++vt) {
        auto found = fixed.find(vt);
        EXPECT_EQ(qy::ElementSize(vt), found != fixed.end() ? found->second : 0u) << vt;
    }
    EXPECT_EQ(qy::ElementSize(0x2000 | 18), 0u) << "an array has no fixed element";
    EXPECT_EQ(qy::ElementSize(0x4000 | 3), 0u) << "nor a reference";
}

}  // namespace
