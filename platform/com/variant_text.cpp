// Numbers, booleans and dates as text for VariantChangeType. Always the C locale: a value written on one
// machine must read back the same on any other, so no locale's decimal point or digit grouping applies.
// Reals print in the shortest form that reads back to the same value.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/com/oleauto_detail.h"
#include "platform/win32/clock.h"

namespace qy::detail {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without surrounding blanks, as ASCII; false when a character outside ASCII remains.
bool TrimmedAscii(std::u16string_view text, std::string& ascii) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    ascii.clear();
    for (char16_t c : text) {
        if (c > 0x7F) return false;
        ascii.push_back(static_cast<char>(c));
    }
    return true;
}

std::size_t SkipDigits(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    return pos;
}

// [sign] digits [. digits] [e [sign] digits], at least one mantissa digit; `integral` when there is neither
// point nor exponent.
bool IsNumberShape(std::string_view text, bool& integral) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t intStart = pos;
    pos = SkipDigits(text, pos);
    std::size_t mantissaDigits = pos - intStart;
    integral = true;
    if (pos < text.size() && text[pos] == '.') {
        integral = false;
        const std::size_t fracStart = ++pos;
        pos = SkipDigits(text, pos);
        mantissaDigits += pos - fracStart;
    }
    if (mantissaDigits == 0) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        integral = false;
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        const std::size_t expStart = pos;
        pos = SkipDigits(text, pos);
        if (pos == expStart) return false;
    }
    return pos == text.size();
}

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}

// Exactly `digits` decimal digits at text[pos]; advances pos.
bool ReadField(std::string_view text, std::size_t& pos, std::size_t digits, WORD& value) {
    if (pos + digits > text.size()) return false;
    unsigned total = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (!IsDigit(text[pos + i])) return false;
        total = total * 10 + static_cast<unsigned>(text[pos + i] - '0');
    }
    pos += digits;
    value = static_cast<WORD>(total);
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// An OLE DATE before the epoch counts whole days backwards while its fraction runs forwards through the
// day (-1.25 is 1899-12-29 06:00); rounding needs the plain time line, where -1.25 is -0.75.
double ToTimeLine(DATE date) {
    const double whole = std::trunc(date);
    return date >= 0 ? date : whole + (whole - date);
}

DATE FromTimeLine(double line) {
    const double day = std::floor(line);
    return day >= 0 ? line : day - (line - day);
}

template <typename T>
std::string ShortestText(T value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string();
}

}  // namespace

HRESULT ParseNumber(std::u16string_view text, ParsedNumber& number) {
    std::string ascii;
    bool integral = false;
    if (!TrimmedAscii(text, ascii) || !IsNumberShape(ascii, integral)) return DISP_E_TYPEMISMATCH;
    // from_chars takes no leading '+'.
    const std::string_view body = ascii.front() == '+' ? std::string_view(ascii).substr(1) : std::string_view(ascii);
    if (integral) {
        // Whole numbers are read exactly, so 64-bit values keep every digit.
        std::int64_t negative = 0;
        std::uint64_t positive = 0;
        if (body.front() == '-' ? ParseWhole(body, negative) : ParseWhole(body, positive)) {
            number = {true, body.front() == '-' ? __int128{negative} : __int128{positive}, 0.0};
            return S_OK;
        }
    }
    double real = 0.0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), real);
    if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    if (ec != std::errc{} || end != body.data() + body.size()) return DISP_E_TYPEMISMATCH;
    number = {false, 0, real};
    return S_OK;
}

bool ParseBoolWord(std::u16string_view text, bool& value) {
    std::string ascii;
    if (!TrimmedAscii(text, ascii)) return false;
    for (char& c : ascii) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ascii == "true") {
        value = true;
        return true;
    }
    if (ascii == "false") {
        value = false;
        return true;
    }
    return false;
}

std::string FormatInteger(__int128 value) {
    const bool negative = value < 0;
    auto magnitude = negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits.insert(digits.begin(), '-');
    return digits;
}

std::string FormatReal(double value) { return ShortestText(value); }

std::string FormatSingle(float value) { return ShortestText(value); }

std::string FormatCurrency(std::int64_t scaled) {
    constexpr unsigned kScale = 10'000;
    const bool negative = scaled < 0;
    const unsigned __int128 magnitude =
        negative ? -static_cast<unsigned __int128>(scaled) : static_cast<unsigned __int128>(scaled);
    // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about literal + std::string.
    std::string text(negative ? "-" : "");
    text += FormatInteger(static_cast<__int128>(magnitude / kScale));
    auto fraction = static_cast<unsigned>(magnitude % kScale);
    if (fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04u", fraction);
        std::string_view shown = digits;
        while (shown.back() == '0') shown.remove_suffix(1);
        text += '.';
        text += shown;
    }
    return text;
}

HRESULT FormatDate(DATE date, std::string& text) {
    constexpr double kSecondsPerDay = 86'400.0;
    if (!std::isfinite(date)) return DISP_E_OVERFLOW;
    const DATE rounded = FromTimeLine(std::round(ToTimeLine(date) * kSecondsPerDay) / kSecondsPerDay);
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(rounded, &st)) return DISP_E_OVERFLOW;
    char buffer[48];  // room for any WORD values, though the conversion keeps every field in range
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{st.wYear}, unsigned{st.wMonth},
                  unsigned{st.wDay}, unsigned{st.wHour}, unsigned{st.wMinute}, unsigned{st.wSecond});
    text = buffer;
    return S_OK;
}

HRESULT ParseDate(std::u16string_view text, DATE& date) {
    std::string ascii;
    if (!TrimmedAscii(text, ascii)) return DISP_E_TYPEMISMATCH;
    SYSTEMTIME st{};
    std::size_t pos = 0;
    bool ok = ReadField(ascii, pos, 4, st.wYear) && Expect(ascii, pos, '-') && ReadField(ascii, pos, 2, st.wMonth) &&
              Expect(ascii, pos, '-') && ReadField(ascii, pos, 2, st.wDay);
    if (ok && pos < ascii.size()) {
        ok = Expect(ascii, pos, ' ') && ReadField(ascii, pos, 2, st.wHour) && Expect(ascii, pos, ':') &&
             ReadField(ascii, pos, 2, st.wMinute) && Expect(ascii, pos, ':') && ReadField(ascii, pos, 2, st.wSecond);
    }
    DATE parsed = 0;
    if (!ok || pos != ascii.size() || !SystemTimeToVariantTime(&st, &parsed)) return DISP_E_TYPEMISMATCH;
    date = parsed;
    return S_OK;
}

}  // namespace qy::detail
