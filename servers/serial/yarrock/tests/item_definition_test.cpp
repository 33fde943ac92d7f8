// The item syntax: what ParseItem accepts and refuses, the atof reading of parameters, ValidateIOPoint's
// looser check, and the function map's fill and clear.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "platform/com/oleauto.h"
#include "servers/serial/yarrock/item_definition.h"

namespace qy::yarrock {
namespace {

using F = SimulationFunction;

// Turns ParseItem's thrown status into a return value so that tables can compare it. The item is
// taken by value because ParseItem upper-cases its argument in place. On a refusal *out keeps its
// former content, and exceptions other than StatusError pass through to the test framework.
DWORD ParseStatus(std::string item, DWORD count, VARTYPE type, ItemDefinition* out = nullptr) {
    try {
        ItemDefinition definition = ParseItem(item, count, type);
        if (out != nullptr) {
            *out = definition;
        }
        return status::kSuccess;
    } catch (const StatusError& error) {
        return error.status();
    }
}

struct Accepted {
    const char* item;
    VARTYPE type;
    F function;
    double parameter1;
    double parameter2;
    // The first parameter truncated toward zero, then its low 8 bits: 300 - 256 = 44, -1 gives
    // 255, and -7.9 becomes -7 and then 249. It stays 0 for generators.
    BYTE cell;
};

// A generator takes two parameters, a cell only one, whose second then reads 0. The cell number is
// derived from parameter 1, but the parameter itself keeps its full value, such as 7.9 or 300.
TEST(ParseItem, AcceptsEachFunctionInAnyCase) {
    const Accepted cases[] = {
        {"sine:2:4000", VT_R8, F::Sine, 2, 4000, 0},
        {"random:0:100", VT_R8, F::Random, 0, 100, 0},
        {"Line:-0.5:1e3", VT_R4, F::Line, -0.5, 1000, 0},
        {"RANDOM:10:0", VT_I2, F::Random, 10, 0, 0},
        {"INT32:12", VT_I4, F::Int32, 12, 0, 12},
        {"INT32:300", VT_I4, F::Int32, 300, 0, 44},
        {"int32:-1", VT_UI4, F::Int32, -1, 0, 255},
        {"FLOAT32:7.9", VT_R4, F::Float32, 7.9, 0, 7},
        {"FLOAT32:-7.9", VT_R4, F::Float32, -7.9, 0, 249},
        {"SINE: 2x:  +4e3junk", VT_R8, F::Sine, 2, 4000, 0},  // atof stops at the first misfit
        {"LINE::", VT_R8, F::Line, 0, 0, 0},                   // a field without a number reads 0
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.item);
        ItemDefinition definition;
        // An ASSERT, because after a refusal the definition was never filled and the field checks
        // below would compare defaults.
        ASSERT_EQ(ParseStatus(c.item, 1, c.type, &definition), status::kSuccess);
        EXPECT_EQ(definition.function, c.function);
        EXPECT_DOUBLE_EQ(definition.parameter1, c.parameter1);
        EXPECT_DOUBLE_EQ(definition.parameter2, c.parameter2);
        EXPECT_EQ(definition.cell, c.cell);
    }
}

// The change is made in the caller's own string, so a caller that must keep the original spelling
// has to pass a copy.
TEST(ParseItem, StoresTheItemStringUpperCased) {
    std::string item = "sine:2:4000";
    ParseItem(item, 1, VT_R8);
    EXPECT_EQ(item, "SINE:2:4000");
}

struct Refused {
    const char* name;
    const char* item;
    DWORD count;
    VARTYPE type;
    DWORD status;
};

// Two statuses are told apart: a malformed or unusable definition is invalid, while a well-formed
// cell item whose native type is not 4 bytes wide is an unsupported conversion. The numeric
// refusals concern results, not only fields. 6.28 / 1e-320 overflows to infinity, the span from
// -1e308 to 1e308 is 2e308 and exceeds the largest double (about 1.8e308), and 1e19 lies above
// 2^63, about 9.2e18.
TEST(ParseItem, RefusesWhatCannotGiveAValue) {
    const DWORD invalid = status::kInvalidItemDefinition;
    const Refused cases[] = {
        {"empty", "", 1, VT_R8, invalid},
        {"unknown function", "COSINE:1:2", 1, VT_R8, invalid},
        {"generator missing parameter 2", "SINE:2", 1, VT_R8, invalid},
        {"generator with a fourth field", "LINE:1:2:3", 1, VT_R8, invalid},
        {"cell with parameter 2", "INT32:1:2", 1, VT_I4, invalid},
        {"cell without number field", "FLOAT32", 1, VT_R4, invalid},
        {"count 2", "SINE:2:4000", 2, VT_R8, invalid},
        {"count 0", "INT32:1", 0, VT_I4, invalid},
        {"native VT_EMPTY", "SINE:2:4000", 1, VT_EMPTY, invalid},
        {"native VT_ERROR (unknown type name)", "SINE:2:4000", 1, VT_ERROR, invalid},
        {"sine with period 0", "SINE:2:0", 1, VT_R8, invalid},
        {"sine with a period that makes the angle infinite", "SINE:2:1e-320", 1, VT_R8, invalid},
        {"parameter beyond a double", "LINE:1e999:0", 1, VT_R8, invalid},
        {"random range that overflows", "RANDOM:-1e308:1e308", 1, VT_R8, invalid},
        {"cell number beyond 64-bit integers", "INT32:1e19", 1, VT_I4, invalid},
        {"cell through a 2-byte type", "INT32:3", 1, VT_I2, status::kConversionNotSupported},
        {"cell through an 8-byte type", "FLOAT32:3", 1, VT_R8, status::kConversionNotSupported},
        {"cell through a string", "INT32:3", 1, VT_BSTR, status::kConversionNotSupported},
    };
    for (const Refused& c : cases) {
        EXPECT_EQ(ParseStatus(c.item, c.count, c.type), c.status) << c.name;
    }
}

// The width decides, not the kind of number: an INT32 cell may even be requested as VT_R4, because
// a cell is a raw 32-bit word.
TEST(ParseItem, AcceptsEveryFourByteTypeForACell) {
    for (VARTYPE type : {VT_R4, VT_I4, VT_UI4, VT_INT, VT_UINT}) {
        EXPECT_EQ(ParseStatus("INT32:3", 1, type), status::kSuccess) << type;
    }
}

// Reading stops at the first character that does not fit, and a field without a number gives 0. An
// exponent without digits is dropped, so 1e reads 1. Hexadecimal, inf and nan are not recognized,
// unlike in newer C libraries: 0x10 reads the 0 and stops at the x. Only an overflow gives no
// value at all, which is how ParseItem can tell it from a plain 0.
TEST(ReadNumber, ReadsAsAtofDoes) {
    const struct {
        const char* field;
        std::optional<double> value;
    } cases[] = {
        {"", 0.0},       {"abc", 0.0},       {"  -12.5", -12.5}, {"+3", 3.0},     {".5", 0.5},
        {"5.", 5.0},     {"1e3", 1000.0},    {"1e", 1.0},        {"1e+", 1.0},    {"2E-2x", 0.02},
        {"-", 0.0},      {".", 0.0},         {"7 8", 7.0},       {"0x10", 0.0},   {"inf", 0.0},
        {"nan", 0.0},    {"1e999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const std::optional<double> read = ReadNumber(c.field);
        // Both sides must agree on having a value before either is dereferenced below.
        ASSERT_EQ(read.has_value(), c.value.has_value());
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *c.value);
        }
    }
}

// INT32:1:2 and SINE:2 pass here although ParseItem refuses them, so a successful check does not
// promise that the point can be created. Cells report access 3 and generators 0. The native type
// comes from the function name.
TEST(CheckItem, ChecksOnlyTheNameAndTheCount) {
    const struct {
        const char* item;
        DWORD count;
        DWORD status;
        VARTYPE type;
        WORD access;
    } cases[] = {
        {"SINE:2", 1, status::kSuccess, VT_R8, 0},
        {"INT32:1:2", 1, status::kSuccess, VT_I4, 3},
        {"float32:9", 1, status::kSuccess, VT_R4, 3},
        {"random", 1, status::kSuccess, VT_R8, 0},
        {"LINE:1:2", 2, status::kInvalidItemDefinition, VT_R8, 0},
        {"", 1, status::kInvalidItemDefinition, VT_R8, 0},
        {"TANGENT:1:2", 1, status::kInvalidItemDefinition, VT_R8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Both outputs start at values no case expects, which proves that CheckItem sets them even
        // when it refuses: VT_R8 and 0.
        VARTYPE type = 0;
        WORD access = 9;
        EXPECT_EQ(CheckItem(c.item, c.count, type, access), c.status);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(access, c.access);
    }
}

// The map is shared by the whole process, so the test clears it first instead of relying on what
// earlier tests left behind.
TEST(SimulationFunctionMap, IsFilledByTheFirstParseAfterEachClear) {
    SimulationFunctionMap& map = TheSimulationFunctionMap();
    map.Clear();
    ASSERT_TRUE(map.IsEmpty());
    EXPECT_EQ(ParseStatus("int32:5", 1, VT_I4), status::kSuccess);
    EXPECT_FALSE(map.IsEmpty());
    map.Clear();
    // No parse runs after the second clear, so this shows that a lookup also fills an empty map by
    // itself.
    EXPECT_EQ(map.Lookup("LINE"), SimulationFunction::Line);
    EXPECT_EQ(map.Lookup("line"), std::nullopt);  // names are stored upper-cased; the parse upper-cases first
}

}  // namespace
}  // namespace qy::yarrock
