/*
 * Turns an item string into an ItemDefinition, or reports the type and access that go with its
 * function. ParseItem upper-cases the caller's string, cuts it with SplitFields, finds the first
 * field in the shared function map and reads the others with ReadNumber, throwing on a refusal.
 * CheckItem works on its own copy, looks only at the name and count, and answers with a status
 * code.
 */
#include "servers/serial/yarrock/item_definition.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/base/vartypes.h"
#include "platform/com/oleauto.h"
#include "servers/serial/yarrock/generators.h"
#include "servers/serial/yarrock/value_store.h"

namespace qy::yarrock {
namespace {

// The cells are 32-bit words; an item whose element differs in width could not carry one.
constexpr DWORD kCellBytes = 4;

// The blanks isspace accepts in the C locale, tested here without consulting the current locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at;
}

void UpperCase(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

[[noreturn]] void Invalid() { ThrowStatus(status::kInvalidItemDefinition); }

double RequireNumber(std::string_view field) {
    const std::optional<double> number = ReadNumber(field);
    if (!number) {
        Invalid();
    }
    return *number;
}

BYTE CellOf(double parameter) {
    const std::optional<std::int64_t> whole = TruncateToInt64(parameter);
    if (!whole) {
        Invalid();
    }
    // The low eight bits pick the cell, so 300 gives 44 and -1 gives 255.
    return static_cast<BYTE>(static_cast<std::uint64_t>(*whole) & 0xFFu);
}

// A period need not be 0 to fail: 3e-308 also makes the quotient infinite. Limits of -1e308 and
// 1e308 are finite, but their difference is not.
void CheckGeneratorFigures(const ItemDefinition& definition) {
    if (definition.function == SimulationFunction::Sine &&
        !std::isfinite(kTwoPiTenDigits / definition.parameter2)) {
        Invalid();
    }
    if (definition.function == SimulationFunction::Random &&
        !std::isfinite(definition.parameter2 - definition.parameter1)) {
        Invalid();
    }
}

}  // namespace

// Gives one field more than there are colons: "LINE:2:" yields three, the last empty, which
// ReadNumber reads as 0.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) {
            return fields;
        }
        start = colon + 1;
    }
}

// Marks off the longest prefix that forms a number and hands just that to from_chars, which
// accepts neither leading blanks nor a plus sign. The sign is therefore read first and applied
// last: "-1.5E2X" converts "1.5E2" and returns -150.
std::optional<double> ReadNumber(std::string_view field) {
    std::size_t at = 0;
    while (at < field.size() && IsBlank(field[at])) {
        ++at;
    }
    bool negative = false;
    if (at < field.size() && (field[at] == '+' || field[at] == '-')) {
        negative = field[at] == '-';
        ++at;
    }
    const std::size_t begin = at;
    std::size_t end = SkipDigits(field, at);
    bool anyDigit = end > begin;
    if (end < field.size() && field[end] == '.') {
        const std::size_t fraction = SkipDigits(field, end + 1);
        anyDigit = anyDigit || fraction > end + 1;
        end = fraction;
    }
    if (!anyDigit) {
        return 0.0;
    }
    if (end < field.size() && (field[end] == 'E' || field[end] == 'e')) {
        std::size_t exponent = end + 1;
        if (exponent < field.size() && (field[exponent] == '+' || field[exponent] == '-')) {
            ++exponent;
        }
        const std::size_t digits = SkipDigits(field, exponent);
        // An exponent counts only if it has a digit: "2E+" leaves end before the E and reads as 2.
        if (digits > exponent) {
            end = digits;
        }
    }
    double value = 0.0;
    const auto [stop, error] = std::from_chars(field.data() + begin, field.data() + end, value);
    if (error != std::errc{} || stop != field.data() + end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

ItemDefinition ParseItem(std::string& item, DWORD count, VARTYPE nativeType) {
    // Must come before the split: the fields are views into item, and the map matches upper-case
    // names only.
    UpperCase(item);
    if (item.empty() || nativeType == VT_EMPTY || nativeType == VT_ERROR || count != 1) {
        Invalid();
    }
    const std::vector<std::string_view> fields = SplitFields(item);
    const std::optional<SimulationFunction> function = TheSimulationFunctionMap().Lookup(fields[0]);
    if (!function) {
        Invalid();
    }
    ItemDefinition definition;
    definition.function = *function;
    if (IsMemoryCell(*function)) {
        if (fields.size() != 2) {
            Invalid();
        }
        definition.parameter1 = RequireNumber(fields[1]);
        definition.cell = CellOf(definition.parameter1);
        // Tested after the number, so a bad cell number is reported as an invalid definition even
        // when the type is unsuitable too.
        if (ElementSize(nativeType) != kCellBytes) {
            ThrowStatus(status::kConversionNotSupported);
        }
        return definition;
    }
    if (fields.size() != 3) {
        Invalid();
    }
    definition.parameter2 = RequireNumber(fields[2]);
    definition.parameter1 = RequireNumber(fields[1]);
    CheckGeneratorFigures(definition);
    return definition;
}

// type and access receive the generator values first, so a refusal leaves them at VT_R8 and 0.
// Passing here does not mean ParseItem will accept the item: "int32" alone passes, yet has one
// field where ParseItem needs two.
DWORD CheckItem(const std::string& item, DWORD count, VARTYPE& type, WORD& access) {
    type = VT_R8;
    access = 0;
    std::string upper = item;
    UpperCase(upper);
    if (upper.empty() || count != 1) {
        return status::kInvalidItemDefinition;
    }
    const std::optional<SimulationFunction> function = FunctionOfName(SplitFields(upper)[0]);
    if (!function) {
        return status::kInvalidItemDefinition;
    }
    if (*function == SimulationFunction::Float32) {
        type = VT_R4;
        access = 3;
    } else if (*function == SimulationFunction::Int32) {
        type = VT_I4;
        access = 3;
    }
    return status::kSuccess;
}

}  // namespace qy::yarrock
