/*
 * Turns S5 item texts into area, format and address numbers and back, and works out from them what
 * a transfer needs: start address, unit size and unit count. Two constant tables drive it, with an
 * area or format code being simply the row index, so every look-up by code checks the range first.
 * Parsing runs a small scanner over the text, then a second one over the part behind the first
 * number. The item check parses first and then applies the rules that tie procedure, area and
 * format together. Parsing accepts an unknown format, so the item check has to pass before the
 * sizes mean anything.
 */
#include "servers/serial/quarnel/protocol/s5_address.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/com/oleauto.h"

namespace qy::s5 {
namespace {

struct AreaInfo {
    std::string_view name;
    std::uint8_t letter;
    DWORD unit;
};
// Row order must follow the Area enum: the name look-up returns the index and the other functions
// index with it.
constexpr std::array<AreaInfo, 10> kAreas{{{"DB", 'D', 2},
                                           {"DX", 'X', 2},
                                           {"IB", 'E', 1},
                                           {"QB", 'A', 1},
                                           {"FB", 'M', 1},
                                           {"IO", 'P', 1},
                                           {"CR", 'Z', 2},
                                           {"TR", 'T', 2},
                                           {"AB", 'S', 2},
                                           {"SA", 'B', 2}}};

struct FormatInfo {
    std::string_view name;
    VARTYPE type;
    DWORD size;
};
// Row order must follow the Format enum, for the same reason as the areas.
constexpr std::array<FormatInfo, 9> kFormats{{{"KM", VT_UI2, 2},
                                              {"KH", VT_UI2, 2},
                                              {"KB", VT_UI1, 1},
                                              {"KY", VT_UI2, 2},
                                              {"KF", VT_I2, 2},
                                              {"KG", VT_R4, 4},
                                              {"KC", VT_UI2, 2},
                                              {"KT", VT_UI2, 2},
                                              {"KS", VT_UI2, 2}}};

// Counted up to the next blank only, because the scanner's word ends there.
constexpr std::size_t kLongestRest = 19;

bool IsArea(int area) noexcept { return area >= 0 && area < static_cast<int>(kAreas.size()); }
bool IsFormat(int format) noexcept { return format >= 0 && format < static_cast<int>(kFormats.size()); }
// The cast matters: isspace is undefined for a negative char, which bytes above 0x7F can be.
bool Blank(char c) noexcept { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A scanner over the text with the conversions the address syntax is defined by ("%2s", "%d", "%s" and
// literal letters), each skipping leading white space as those conversions do.
class Scanner {
public:
    // Keeps a view, so the text must outlive the scanner and the words it hands out.
    explicit Scanner(std::string_view text) : text_(text) {}

    // Up to max characters that are not white space; nothing when none is left.
    std::optional<std::string_view> Word(std::size_t max) {
        SkipBlanks();
        std::size_t end = at_;
        while (end < text_.size() && end - at_ < max && !Blank(text_[end])) ++end;
        if (end == at_) return std::nullopt;
        const std::string_view word = text_.substr(at_, end - at_);
        at_ = end;
        return word;
    }
    // A signed decimal number; its value wraps to 64 bits (only its low 16 bits are ever kept).
    std::optional<std::int64_t> Number() {
        SkipBlanks();
        // Works on a copy of the position, so a sign with no digit behind it is not consumed.
        std::size_t at = at_;
        bool negative = false;
        if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) negative = text_[at++] == '-';
        std::uint64_t value = 0;
        const std::size_t first = at;
        for (; at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; ++at) {
            // Unsigned arithmetic makes overlong digit strings wrap, where signed overflow would
            // be undefined.
            value = value * 10 + static_cast<std::uint64_t>(text_[at] - '0');
        }
        if (at == first) return std::nullopt;
        at_ = at;
        return static_cast<std::int64_t>(negative ? 0 - value : value);
    }
    // Matches at the current position without skipping blanks, and moves on only after a full
    // match.
    bool Literal(std::string_view letters) {
        if (text_.substr(at_, letters.size()) != letters) return false;
        at_ += letters.size();
        return true;
    }

private:
    void SkipBlanks() {
        while (at_ < text_.size() && Blank(text_[at_])) ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

int SiemensAreaCode(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kAreas.size(); ++i) {
        if (kAreas[i].name == name) return static_cast<int>(i);
    }
    return kUnknown;
}

int SiemensFormatCode(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (kFormats[i].name == name) return static_cast<int>(i);
    }
    return kUnknown;
}

std::string_view SiemensAreaName(int area) noexcept { return IsArea(area) ? kAreas[area].name : std::string_view{}; }

std::string_view SiemensFormatName(int format) noexcept {
    return IsFormat(format) ? kFormats[format].name : std::string_view{};
}

VARTYPE SiemensFormatVarType(int format) noexcept {
    return IsFormat(format) ? kFormats[format].type : VARTYPE{VT_EMPTY};
}

std::uint8_t AreaLetter(int area) noexcept { return IsArea(area) ? kAreas[area].letter : 0; }

// "DB300DW4KF" splits into "DB", 300 and "DW4KF"; the block becomes 300 & 0xFF = 44, the word 4
// and the format 4. A blank may stand before the number or before "DW", but not inside the last
// part: "DW 4KF" ends at "DW" and fails for want of a word number.
bool ParseSiemensAddress(std::string_view text, S5Address& out) {
    out = S5Address{};
    Scanner scanner(text);
    const std::optional<std::string_view> name = scanner.Word(2);
    if (!name) return false;
    const std::optional<std::int64_t> number = scanner.Number();
    if (!number) return false;
    const std::optional<std::string_view> rest = scanner.Word(text.size());
    if (!rest || rest->size() > kLongestRest) return false;
    out.area = SiemensAreaCode(*name);
    if (!IsArea(out.area)) return false;
    // Scanning only this part keeps the word number and format from being taken from text behind a
    // blank.
    Scanner tail(*rest);
    std::optional<std::string_view> format;
    if (IsBlockArea(out.area)) {
        out.block = static_cast<std::uint8_t>(*number & 0xFF);
        if (!tail.Literal("DW")) return false;
        const std::optional<std::int64_t> word = tail.Number();
        if (!word) return false;
        out.word = static_cast<std::uint8_t>(*word & 0xFF);
        format = tail.Word(2);
    } else {
        out.number = static_cast<std::uint16_t>(*number & 0xFFFF);
        format = tail.Word(2);
    }
    if (!format) return false;
    // An unknown name still returns true with code -1, unlike an unknown area.
    out.format = SiemensFormatCode(*format);
    return true;
}

bool FormatSiemensAddress(std::string& out, int area, int format, std::uint16_t number, std::uint8_t block,
                          std::uint8_t word) {
    out.clear();
    if (!IsArea(area)) return false;
    out = std::string(SiemensAreaName(area));
    if (IsBlockArea(area)) {
        // to_string takes the 8-bit values as integers, so block 10 and word 4 give "10DW4" and
        // not raw characters.
        out += std::to_string(block) + "DW" + std::to_string(word);
    } else {
        out += std::to_string(number);
    }
    out += SiemensFormatName(format);
    return true;
}

bool CheckSiemensItem(std::string_view text, int procedure) {
    S5Address address;
    if (!ParseSiemensAddress(text, address)) return false;
    if (procedure < kProcedure3964 || procedure > kProcedureAS511) return false;
    if (procedure == kProcedureAS511 && address.area != kDB && address.area != kAB) return false;
    if (!IsFormat(address.format)) return false;
    if (address.area == kCR && address.format != kKC) return false;
    if (address.area == kTR && address.format != kKT) return false;
    // These areas count in two-byte units, where a single KB element would come to 1 / 2 = 0
    // units. AB refuses KB under AS511 too, although its unit is one byte there.
    const bool wordArea = address.area == kDB || address.area == kDX || address.area == kAB || address.area == kSA;
    return !(wordArea && address.format == kKB);
}

WORD AreaAccess(int area) noexcept {
    switch (area) {
        case kIB:
        case kQB:
        case kIO:
        case kCR:
        case kTR:
            return kAccessReadOnly;
        // Codes outside the table land here as well, so the answer counts only for a checked area.
        default:
            return kAccessReadWrite;
    }
}

bool IsBlockArea(int area) noexcept { return area == kDB || area == kDX; }

std::uint16_t StartAddress(const S5Address& address) noexcept {
    // Block 10, word 4 gives 2564. The largest case, 255 * 256 + 255 = 65535, still fits 16 bits.
    if (IsBlockArea(address.area)) return static_cast<std::uint16_t>(address.block * 256 + address.word);
    return address.number;
}

DWORD UnitSize(int area, int procedure) noexcept {
    if (!IsArea(area)) return 0;
    // The absolute area is addressed in words by the telegram procedures and in bytes by the programming
    // port's memory reads and writes.
    if (area == kAB && procedure == kProcedureAS511) return 1;
    return kAreas[area].unit;
}

DWORD ElementSize(int format) noexcept { return IsFormat(format) ? kFormats[format].size : 0; }

std::uint64_t ByteSize(const S5Address& address, DWORD count) noexcept {
    // Widened before multiplying: 4 bytes x 0x40000000 elements is 0x100000000, which 32 bits
    // would turn into 0.
    return std::uint64_t{ElementSize(address.format)} * count;
}

std::uint64_t UnitCount(const S5Address& address, DWORD count, int procedure) noexcept {
    const DWORD unit = UnitSize(address.area, procedure);
    // Three KG values in a DB are 12 bytes, so 6 units. The zero test keeps an unknown area from
    // dividing by zero.
    return unit == 0 ? 0 : ByteSize(address, count) / unit;
}

// Parsing compares names exactly, so lower-case text has to pass through here before it is parsed.
std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace qy::s5
