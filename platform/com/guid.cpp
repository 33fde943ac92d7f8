// The registry text form of a GUID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}. Data1..Data3 print as numbers;
// Data4 prints byte by byte, its first two bytes before the last dash.
#include <array>
#include <cstdio>
#include <string_view>

#include "platform/com/guid.h"

namespace {

constexpr std::size_t kBareLength = 36;
constexpr std::array<std::size_t, 4> kDashes{8, 13, 18, 23};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos], advancing pos; false on a non-hex character.
template <typename T>
bool ReadHex(std::string_view text, std::size_t& pos, int digits, T& out) {
    unsigned long long value = 0;
    for (int i = 0; i < digits; ++i) {
        const int nibble = HexValue(text[pos++]);
        if (nibble < 0) return false;
        value = (value << 4) | static_cast<unsigned>(nibble);
    }
    out = static_cast<T>(value);
    return true;
}

}  // namespace

namespace qy {

std::string GuidToString(const GUID& guid) {
    char text[kBareLength + 3];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

bool GuidFromString(const std::string& text, GUID& guid) {
    std::string_view bare = text;
    if (bare.size() == kBareLength + 2) {
        if (bare.front() != '{' || bare.back() != '}') return false;
        bare = bare.substr(1, kBareLength);
    }
    if (bare.size() != kBareLength) return false;
    for (std::size_t dash : kDashes) {
        if (bare[dash] != '-') return false;
    }
    GUID parsed{};
    std::size_t pos = 0;
    bool ok = ReadHex(bare, pos, 8, parsed.Data1);
    ++pos;
    ok = ok && ReadHex(bare, pos, 4, parsed.Data2);
    ++pos;
    ok = ok && ReadHex(bare, pos, 4, parsed.Data3);
    ++pos;
    for (std::size_t i = 0; ok && i < 8; ++i) {
        if (i == 2) ++pos;
        ok = ReadHex(bare, pos, 2, parsed.Data4[i]);
    }
    if (!ok) return false;
    guid = parsed;
    return true;
}

}  // namespace qy
