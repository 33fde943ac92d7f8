#pragma once
// Module versions: five numbers, major to build. The package states the new one as decimal texts; the
// registry holds the installed one as DWORDs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanfell {

using NewVersion = std::array<std::int32_t, 5>;
using InstalledVersion = std::array<std::uint32_t, 5>;

enum class VersionOrder { Older, Same, Newer };

// Optional leading blanks and a sign, then decimal digits up to the first other character; no digits read
// as 0. A number outside the signed 32-bit range is refused (nullopt) instead of wrapping around.
std::optional<std::int32_t> ParseVersionNumber(std::string_view text);

// The new version against the installed one, number by number from major to build. A new number below 0
// is older than any installed number (compared as numbers, never as a huge unsigned value).
VersionOrder CompareVersions(std::string_view moduleId, const NewVersion& newer, const InstalledVersion& installed);

// The module ids whose 1.60 to 1.89 versions were numbered before the 1.0 line: new 1.0 against installed
// 1.60-1.89 is newer, new 1.60-1.89 against installed 1.0 older.
inline constexpr std::array<std::string_view, 2> kRenumberedModules = {
    "QYRuntimeEngine.2F3B9C14_6D1A_4E7B_A5C2_91D0E8B7F604",
    "QYDataSocket.7A0E5D21_C39B_4F86_B214_5E6F0A9C3D17",
};

std::string VersionText(const NewVersion& v);
std::string VersionText(const InstalledVersion& v);

}  // namespace zanfell
