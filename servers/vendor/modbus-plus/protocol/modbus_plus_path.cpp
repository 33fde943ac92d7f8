/*
 * Reads a routing path in one pass from left to right and rebuilds it in a fixed five-route form,
 * so that spellings differing in case, separator or leading zeros give the same text.
 */
#include "servers/vendor/modbus-plus/protocol/modbus_plus_path.h"

#include <array>
#include <cctype>

#include "framework/base/status_codes.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_status.h"

namespace qy::modbusplus {

namespace {

constexpr std::size_t kRoutes = 5;
constexpr std::size_t kFirstRoute = 3;  // after "DM" and the separator
constexpr unsigned kMaxRoute = 255;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

DWORD ParseModbusPlusPath(std::string_view text, std::string& normalised) {
    if (text.empty()) return status::kPathEmpty;
    if (text.size() < 2 || std::toupper(static_cast<unsigned char>(text[0])) != 'D' ||
        std::toupper(static_cast<unsigned char>(text[1])) != 'M') {
        return status::kPathType;
    }
    std::array<unsigned, kRoutes> routes{};
    std::size_t count = 0;
    // The character at index 2 is skipped unread; a bare "DM" then fails the length test below.
    std::size_t at = kFirstRoute;
    while (true) {
        // Tested before each route, so a trailing or doubled dot is refused, and a sixth route
        // never reaches routes[5].
        if (at >= text.size() || !IsDigit(text[at]) || count == kRoutes) return status::kPathRoute;
        unsigned route = 0;
        for (; at < text.size() && IsDigit(text[at]); ++at) {
            route = route * 10 + static_cast<unsigned>(text[at] - '0');
            // Checking after every digit keeps route at 255 or less before the next
            // multiplication, so a long digit run cannot overflow.
            if (route > kMaxRoute) return status::kPathRoute;
        }
        routes[count++] = route;
        if (at == text.size()) break;
        if (text[at++] != '.') return status::kPathRoute;
    }
    std::string result = "DM";
    for (const unsigned route : routes) {
        result += '.';
        result += std::to_string(route);
    }
    normalised = std::move(result);
    return qy::status::kSuccess;
}

}  // namespace qy::modbusplus
