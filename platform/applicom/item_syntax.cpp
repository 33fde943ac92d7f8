// The item-syntax libraries' stand-in: one source built under each library's name, QY_ITEM_SYNTAX_CODE being
// the syntax code the library serves (0: the standard syntax). VerifyItem(text, descriptor, 1) checks an item
// address in a small syntax of this suite's own and fills the 49-byte descriptor the caller initialised:
//
//   item   := kind [qualifier] address ['.' bit] [',' count]      count := n | rows '*' perRow
//           | '#' type ':' address [',' count]                   any 16-bit type, count 0 to 65535
//   kind   := B bit | Y byte | W word | D double word | F float    address: decimal or 0x hex, 32 bits
//
// The standard library gives the standard types: B 4099, BR 4100, BQ 4186, Y 4190, YR 4200, YQ 4202, W 4101,
// WR 4102, WQ 4197, D 4103, F 4104. Every other library gives the equipment types: B 1, BR 8, BQ 9, Y 2, YS 6,
// YR 10, YQ 11, W 3, WS 7, WR 12, WQ 13, D 4, DR 14, DS 15, F 5, FR 16, FS 17. A bit address "B w.b" is
// w x 16 + b.
//
// Verdicts: -1 no text (or a call not made with 1); 1 longer than 40 characters; 2 three fields, 3 more;
// 4 a missing or unreadable address or type; 5 a count of 0 or above 4,095; 6 rows of 0 or more than 16
// per row; 7 anything after the address; 8 an odd double-word or float address; 9 an internal variable
// ('%'); 10 a kind this library does not know; 11 a bit position above 15.
//
// Written into the descriptor: the library's tag 0x100 + its syntax code at offset 0, the per-row count at 3,
// the address at 5, the type at 11 and the count at 43 (all little-endian); nothing else.
#include <cstdint>
#include <cstring>
#include <string_view>

#ifndef QY_ITEM_SYNTAX_CODE
#error "QY_ITEM_SYNTAX_CODE names the syntax code the library serves"
#endif

namespace {

constexpr int kCode = QY_ITEM_SYNTAX_CODE;

struct TypeName {
    std::string_view letters;
    int standard;  // 0: not in the standard syntax
    int specific;  // 0: not in the equipment syntaxes
};

constexpr TypeName kTypes[] = {
    {"BR", 4100, 8}, {"BQ", 4186, 9}, {"BS", 0, 0},     {"B", 4099, 1},  {"YS", 0, 6},    {"YR", 4200, 10},
    {"YQ", 4202, 11}, {"Y", 4190, 2}, {"WS", 0, 7},     {"WR", 4102, 12}, {"WQ", 4197, 13}, {"W", 4101, 3},
    {"DR", 0, 14},    {"DS", 0, 15},  {"D", 4103, 4},   {"FR", 0, 16},   {"FS", 0, 17},    {"F", 4104, 5},
};

void Put16(unsigned char* d, int offset, std::uint32_t v) {
    d[offset] = static_cast<unsigned char>(v & 0xFF);
    d[offset + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void Put32(unsigned char* d, int offset, std::uint32_t v) {
    Put16(d, offset, v & 0xFFFF);
    Put16(d, offset + 2, v >> 16);
}

// A decimal or 0x hexadecimal number at the front of text, at most max; false when there is none or it is
// larger. The text is left after it.
bool TakeNumber(std::string_view& text, std::uint64_t max, std::uint64_t& out) {
    int base = 10;
    std::size_t i = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    const std::size_t first = i;
    out = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        out = out * base + digit;
        if (out > max) return false;
    }
    if (i == first) return false;
    text.remove_prefix(i);
    return true;
}

// The count field: n, or rows * per row. Fills count and per row; returns the verdict. The raw form takes any
// 16-bit count, 0 included.
int ReadCount(std::string_view field, bool raw, std::uint64_t& count, std::uint64_t& perRow) {
    const std::uint64_t max = raw ? 0xFFFF : 4095;
    perRow = 1;
    if (!TakeNumber(field, max, count) || (count == 0 && !raw)) return 5;
    if (field.empty()) return 0;
    if (field[0] != '*') return 5;
    field.remove_prefix(1);
    if (!TakeNumber(field, 4095, perRow) || !field.empty() || perRow == 0 || perRow > 16) return 6;
    count *= perRow;
    return count > max ? 5 : 0;
}

int Verify(std::string_view text, unsigned char* d) {
    if (text.empty()) return -1;
    if (text.size() > 40) return 1;
    std::string_view address = text;
    std::string_view countField;
    bool hasCount = false;
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
        const std::size_t second = text.find(',', comma + 1);
        if (second != std::string_view::npos) return text.find(',', second + 1) == std::string_view::npos ? 2 : 3;
        address = text.substr(0, comma);
        countField = text.substr(comma + 1);
        hasCount = true;
    }
    if (address.empty()) return 4;
    if (address[0] == '%') return 9;

    std::uint64_t type = 0, where = 0, count = 1, perRow = 1;
    if (address[0] == '#') {
        address.remove_prefix(1);
        if (!TakeNumber(address, 0xFFFF, type) || address.empty() || address[0] != ':') return 4;
        address.remove_prefix(1);
        if (!TakeNumber(address, 0xFFFFFFFF, where)) return 4;
        if (!address.empty()) return 7;
        if (hasCount) {
            if (const int verdict = ReadCount(countField, true, count, perRow); verdict != 0) return verdict;
        }
    } else {
        const TypeName* named = nullptr;
        for (const TypeName& t : kTypes) {
            if (address.substr(0, t.letters.size()) == t.letters) {
                named = &t;
                break;
            }
        }
        type = named == nullptr ? 0 : kCode == 0 ? named->standard : named->specific;
        if (type == 0) return 10;
        address.remove_prefix(named->letters.size());
        if (!TakeNumber(address, 0xFFFFFFFF, where)) return 4;
        if (!address.empty() && address[0] == '.' && named->letters[0] == 'B') {
            address.remove_prefix(1);
            std::uint64_t bit = 0;
            if (!TakeNumber(address, 0xFFFF, bit) || bit > 15) return 11;
            where = where * 16 + bit;
            if (where > 0xFFFFFFFF) return 4;
        }
        if (!address.empty()) return 7;
        if ((named->letters[0] == 'D' || named->letters[0] == 'F') && where % 2 != 0) return 8;
        if (hasCount) {
            if (const int verdict = ReadCount(countField, false, count, perRow); verdict != 0) return verdict;
        }
    }
    Put16(d, 0, 0x100 + kCode);
    Put16(d, 3, static_cast<std::uint32_t>(perRow));
    Put32(d, 5, static_cast<std::uint32_t>(where));
    Put16(d, 11, static_cast<std::uint32_t>(type));
    Put16(d, 43, static_cast<std::uint32_t>(count));
    return 0;
}

}  // namespace

extern "C" int VerifyItem(const char* text, void* descriptor, int flag) {
    if (text == nullptr || descriptor == nullptr || flag != 1) return -1;
    return Verify(std::string_view(text, ::strnlen(text, 4096)), static_cast<unsigned char*>(descriptor));
}
