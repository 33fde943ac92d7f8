/*
 * Turns a version text into a signed number, ranks a new five-part version against the installed
 * one and formats both kinds as text. CompareVersions lets the renumbered modules settle their
 * special pairs first, because plain order would give the opposite answer. Any other pair falls
 * through to the part-by-part loop, where the first difference decides.
 */
#include "installer/zanfell/module_version.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace zanfell {

std::optional<std::int32_t> ParseVersionNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // One step past INT_MAX is let through so that "-2147483648" can still be read; stopping
        // beyond it keeps the next multiplication far from overflow.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

VersionOrder CompareVersions(std::string_view moduleId, const NewVersion& newer, const InstalledVersion& installed) {
    for (const std::string_view renumbered : kRenumberedModules) {
        if (moduleId != renumbered || newer[0] != 1 || installed[0] != 1) continue;
        const auto inLateLine = [](long long minor) { return minor >= 60 && minor <= 89; };
        // New 1.0 against installed 1.75 is Newer here, though 0 is below 75.
        if (newer[1] == 0 && inLateLine(installed[1])) return VersionOrder::Newer;
        if (inLateLine(newer[1]) && installed[1] == 0) return VersionOrder::Older;
    }
    for (std::size_t i = 0; i < newer.size(); ++i) {
        // Widened to a signed type that holds both ranges: a new -1 against an installed 0 gives
        // Older, where an unsigned comparison would see 4294967295.
        const long long n = newer[i];
        const long long o = installed[i];
        if (n > o) return VersionOrder::Newer;
        if (n < o) return VersionOrder::Older;
    }
    return VersionOrder::Same;
}

std::string VersionText(const NewVersion& v) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d %d", v[0], v[1], v[2], v[3], v[4]);
    return text;
}

std::string VersionText(const InstalledVersion& v) {
    // The log shows the installed numbers as the signed numbers the new ones are written with.
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d %d", static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                  static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3]), static_cast<std::int32_t>(v[4]));
    return text;
}

}  // namespace zanfell
