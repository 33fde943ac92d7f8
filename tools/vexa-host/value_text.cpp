/*
 * Converts between the text a person types or reads and the raw bytes of item values, for one
 * element or a comma-separated list. One table of types supplies the names and element sizes, and
 * the switches in FormatValue and ParseValue pick the matching C++ type. The list functions walk
 * their input and hand each element to the single-value ones. Failure is reported in the result:
 * parsers return an empty optional, formatters print "?". Nothing is kept between calls.
 */
#include "tools/vexa-host/value_text.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/com/oleauto.h"
#include "platform/win32/clock.h"

namespace qy::host {
namespace {

struct TypeInfo {
    VARTYPE type;
    const char* name;
    DWORD bytes;
};

// A size of 0 marks a type whose name is known but whose values are not handled here: FormatValue
// prints "?" for it and ParseValue refuses it. Any other size must equal that of the C++ type used
// for it in both switches, since FormatValue checks the data against this size before loading.
constexpr TypeInfo kTypes[] = {
    {VT_EMPTY, "VT_EMPTY", 0}, {VT_I2, "VT_I2", 2},     {VT_I4, "VT_I4", 4},     {VT_R4, "VT_R4", 4},
    {VT_R8, "VT_R8", 8},       {VT_BSTR, "VT_BSTR", 0}, {VT_BOOL, "VT_BOOL", 2}, {VT_I1, "VT_I1", 1},
    {VT_UI1, "VT_UI1", 1},     {VT_UI2, "VT_UI2", 2},   {VT_UI4, "VT_UI4", 4},   {VT_I8, "VT_I8", 8},
    {VT_UI8, "VT_UI8", 8},     {VT_INT, "VT_INT", 4},   {VT_UINT, "VT_UINT", 4},
};

const TypeInfo* Find(VARTYPE type) {
    for (const TypeInfo& info : kTypes) {
        if (info.type == type) {
            return &info;
        }
    }
    return nullptr;
}

// The data must hold at least `sizeof(T)` bytes, which FormatValue checks first. Copying avoids
// reading the byte buffer through a pointer of another type.
template <class T>
T Load(const std::vector<BYTE>& data) {
    T value;
    std::memcpy(&value, data.data(), sizeof value);
    return value;
}

template <class T>
std::vector<BYTE> Bytes(T value) {
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// std::from_chars accepts a minus but no plus, so one leading plus is dropped. It stays in "+-3",
// which would otherwise pass as -3, and in a lone "+"; both are then refused.
std::string_view WithoutPlus(std::string_view text) {
    return text.size() > 1 && text[0] == '+' && text[1] != '-' ? text.substr(1) : text;
}

// The range check comes from parsing straight into T: "32768" overflows int16_t, and a minus sign
// is no part of an unsigned number. The end must also be reached, so "12abc" and "1.0" are refused
// rather than cut short.
template <class T>
std::optional<std::vector<BYTE>> ParseInteger(std::string_view text) {
    text = WithoutPlus(text);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return Bytes(value);
}

std::optional<double> ParseReal(std::string_view text) {
    text = WithoutPlus(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars reads "nan" and "inf" as valid numbers, so they are refused separately.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Nine significant digits tell any two floats apart, but a double may be rounded, so the printed
// text need not parse back to the same VT_R8 value.
std::string Real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace

std::string TypeName(VARTYPE type) {
    const TypeInfo* info = Find(type);
    return info != nullptr ? info->name : "VT_" + std::to_string(type);
}

std::optional<VARTYPE> ParseTypeName(std::string_view name) {
    for (const TypeInfo& info : kTypes) {
        const std::string_view known(info.name);
        // The lengths are compared first because std::equal reads as many characters of `name` as
        // `known` has. Only the input is upper-cased, so the table's names must be in capitals.
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(),
                       [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); })) {
            return info.type;
        }
    }
    return std::nullopt;
}

// Returns 0 both for an unknown type and for one without a fixed size; callers must test for it
// before dividing data into elements.
DWORD ElementBytes(VARTYPE type) {
    const TypeInfo* info = Find(type);
    return info != nullptr ? info->bytes : 0;
}

std::string FormatValue(const std::vector<BYTE>& data, VARTYPE type) {
    const DWORD bytes = ElementBytes(type);
    // Bytes beyond the first element are ignored.
    if (bytes == 0 || data.size() < bytes) {
        return "?";
    }
    switch (type) {
        case VT_I1: return std::to_string(Load<std::int8_t>(data));
        case VT_UI1: return std::to_string(Load<std::uint8_t>(data));
        case VT_I2: return std::to_string(Load<std::int16_t>(data));
        case VT_UI2: return std::to_string(Load<std::uint16_t>(data));
        case VT_I4:
        case VT_INT: return std::to_string(Load<std::int32_t>(data));
        case VT_UI4:
        case VT_UINT: return std::to_string(Load<std::uint32_t>(data));
        case VT_I8: return std::to_string(Load<std::int64_t>(data));
        case VT_UI8: return std::to_string(Load<std::uint64_t>(data));
        case VT_R4: return Real(Load<float>(data));
        case VT_R8: return Real(Load<double>(data));
        case VT_BOOL: return Load<std::int16_t>(data) != 0 ? "true" : "false";
        default: return "?";
    }
}

std::optional<std::vector<BYTE>> ParseValue(std::string_view text, VARTYPE type) {
    switch (type) {
        case VT_I1: return ParseInteger<std::int8_t>(text);
        case VT_UI1: return ParseInteger<std::uint8_t>(text);
        case VT_I2: return ParseInteger<std::int16_t>(text);
        case VT_UI2: return ParseInteger<std::uint16_t>(text);
        case VT_I4:
        case VT_INT: return ParseInteger<std::int32_t>(text);
        case VT_UI4:
        case VT_UINT: return ParseInteger<std::uint32_t>(text);
        case VT_I8: return ParseInteger<std::int64_t>(text);
        case VT_UI8: return ParseInteger<std::uint64_t>(text);
        case VT_R8:
            if (const std::optional<double> value = ParseReal(text)) {
                return Bytes(*value);
            }
            return std::nullopt;
        case VT_R4:
            // The range is checked while the value is still a double: 1e39 is finite there but
            // exceeds FLT_MAX, and converting it to float would be undefined.
            if (const std::optional<double> value = ParseReal(text); value && std::fabs(*value) <= FLT_MAX) {
                return Bytes(static_cast<float>(*value));
            }
            return std::nullopt;
        case VT_BOOL:
            if (text == "1" || text == "true") {
                // VARIANT_TRUE is -1, all bits set, not 1. FormatValue takes any nonzero value as
                // true.
                return Bytes<std::int16_t>(-1);
            }
            if (text == "0" || text == "false") {
                return Bytes<std::int16_t>(0);
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Always yields `count` entries, with "?" for each one the data does not fully cover. Six bytes of
// VT_I2 with a count of 4 give three values, then "?", as the fourth would need bytes 6 and 7.
std::string FormatValues(const std::vector<BYTE>& data, VARTYPE type, DWORD count) {
    const std::size_t bytes = ElementBytes(type);
    std::string text;
    for (DWORD i = 0; i < count; ++i) {
        if (i > 0) {
            text += ",";
        }
        const std::size_t from = i * bytes;
        text += bytes != 0 && from + bytes <= data.size()
                    ? FormatValue(std::vector<BYTE>(data.begin() + static_cast<std::ptrdiff_t>(from),
                                                    data.begin() + static_cast<std::ptrdiff_t>(from + bytes)),
                                  type)
                    : "?";
    }
    return text;
}

// Sets `why` only on failure. An element that does not parse is reported before a wrong count,
// because the count is compared after the whole list is read.
std::optional<std::vector<BYTE>> ParseValues(std::string_view text, VARTYPE type, DWORD count, std::string& why) {
    std::vector<BYTE> bytes;
    DWORD given = 0;
    for (std::size_t from = 0;; ++given) {
        // Without a further comma, the end of the text closes the last element. After a trailing
        // comma, as in "1,", `from` equals the text's size and the element is empty, which
        // ParseValue refuses.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view element = text.substr(from, comma - from);
        const std::optional<std::vector<BYTE>> value = ParseValue(element, type);
        if (!value) {
            why = "\"" + std::string(element) + "\" is not a value of type " + TypeName(type);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), value->begin(), value->end());
        if (comma == text.size()) {
            break;
        }
        from = comma + 1;
    }
    // The loop leaves before counting its last element, hence the + 1: "1,2" ends with `given` at
    // 1. A count of 0 can never be met, as even empty text counts as one element.
    if (given + 1 != count) {
        why = "the item has " + std::to_string(count) + " element(s) and \"" + std::string(text) + "\" gives " +
              std::to_string(given + 1) + " (separate them with commas)";
        return std::nullopt;
    }
    return bytes;
}

std::string FormatTime(double oleDate) {
    SYSTEMTIME time{};
    if (!::VariantTimeToSystemTime(oleDate, &time)) {
        return "?";
    }
    // The fields are 16-bit, at most five digits each, so seven of them with separators fit
    // easily.
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    return text;
}

// Any nonzero access, negative included, shows as writable.
std::string AccessText(short access) { return access == 0 ? "read" : "read/write"; }

}  // namespace qy::host
