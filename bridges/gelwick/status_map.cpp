/*
 * Turns a device-server code into the host's status by trying rules in a fixed order: zero, the
 * exact table, two warning codes, a bit test, and last the low half alone. The first match decides
 * both the new status and the class. Pass a raw code, and only once: the mapped 0xFFFD8020 would
 * come back as 0x8020, a Warning.
 */
#include "bridges/gelwick/status_map.h"

#include <algorithm>
#include <array>

namespace qy::bridges::gelwick {
namespace {

struct MappedStatus {
    std::int32_t code;
    std::uint16_t classWord;
};

// Sorted by code, for a binary search.
constexpr std::array<MappedStatus, 40> kErrorMap{{
    {32800, 0xFFFD}, {32801, 0xFF91}, {32802, 0xFFFD}, {32803, 0xFFFD}, {32804, 0xFFFD}, {32805, 0xFFFD},
    {32806, 0xFFFD}, {32807, 0x0000}, {32808, 0xFFFD}, {32809, 0xFFFD}, {32810, 0xFFFD}, {32811, 0xFFFD},
    {32812, 0xFF91}, {32813, 0xFF37}, {32814, 0xFF8E}, {32815, 0xFFFD}, {32816, 0xFFFD}, {32817, 0xFFFD},
    {32818, 0xFFFD}, {32819, 0xFF91}, {32820, 0xFF90}, {32821, 0xFF90}, {32822, 0xFFFD}, {32823, 0xFF99},
    {32824, 0xFF37}, {32825, 0xFFFD}, {32826, 0xFF99}, {32827, 0xFF9A}, {32828, 0xFF97}, {32829, 0xFF97},
    {32830, 0xFF97}, {32831, 0xFF37}, {32832, 0xFF37}, {32833, 0xFF37}, {32834, 0xFF37}, {32835, 0xFFFD},
    {32836, 0xFFFD}, {32837, 0xFFFD}, {32838, 0xFFFD}, {32839, 0xFFFD},
}};
static_assert(std::ranges::is_sorted(kErrorMap, {}, &MappedStatus::code));

constexpr std::uint16_t kWarningClassWord = 0x00C9;

// Unsigned operands keep the class word out of a signed shift: 0xFF91 with 32801 (0x8021) gives
// 0xFF918021.
constexpr std::int32_t Compose(std::uint16_t classWord, std::int32_t code) {
    return static_cast<std::int32_t>((std::uint32_t{classWord} << 16) | (static_cast<std::uint32_t>(code) & 0xFFFFu));
}

}  // namespace

StatusClass MapServerStatus(std::int32_t& status) noexcept {
    if (status == 0) return StatusClass::Success;
    const auto found = std::ranges::lower_bound(kErrorMap, status, {}, &MappedStatus::code);
    if (found != kErrorMap.end() && found->code == status) {
        // 32807 has class word 0, so it keeps its value yet still counts as an Error.
        status = Compose(found->classWord, status);
        return StatusClass::Error;
    }
    if (status == 32768 || status == 32769) {
        status = Compose(kWarningClassWord, status);
        return StatusClass::Warning;
    }
    if ((status & 0x8000) != 0 && (status & 0x0080) != 0) {
        status = ProxyFailure(status);
        return StatusClass::Error;
    }
    // 0x10005 becomes 5; 0x10000 becomes 0 but is still a Warning.
    status &= 0xFFFF;
    return StatusClass::Warning;
}

}  // namespace qy::bridges::gelwick
