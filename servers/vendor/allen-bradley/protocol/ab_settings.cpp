#include "servers/vendor/allen-bradley/protocol/ab_settings.h"

#include <cstdint>

namespace qy::ab {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number after key, read the way "%ld" reads it, clamped into 0 to 4,294,967,295; 0 when key or number
// is missing.
DWORD NumberAfter(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return 0;
    std::size_t i = at + key.size();
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > UINT32_MAX) value = UINT32_MAX + std::uint64_t{1};
    }
    if (negative) return 0;
    return value > UINT32_MAX ? UINT32_MAX : static_cast<DWORD>(value);
}

}  // namespace

ABSettings ParseABSettings(std::optional<std::string_view> text) {
    ABSettings s;
    if (!text.has_value() || text->empty()) return s;
    s.grouping = true;
    s.maxBlockSize = NumberAfter(*text, "/MaxBlockSize=");
    s.maxGapSize = NumberAfter(*text, "/MaxGapSize=");
    return s;
}

std::string FormatABSettings(DWORD maxBlockSize, DWORD maxGapSize) {
    // Unsigned, so that every limit a text can give reads back the same (the stored range is 0 to 230).
    return "/MaxBlockSize=" + std::to_string(maxBlockSize) + ";/MaxGapSize=" + std::to_string(maxGapSize);
}

std::string SettingsTextFromBytes(std::span<const BYTE> bytes) {
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned unit = bytes[i] | (static_cast<unsigned>(bytes[i + 1]) << 8);
        if (unit == 0) break;
        text += unit <= 0x7F ? static_cast<char>(unit) : '?';
    }
    return text;
}

bool BigEndianOption(std::optional<std::string_view> option) {
    return option.has_value() && *option == kBigEndianOption;
}

}  // namespace qy::ab
