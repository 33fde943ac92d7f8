/*
 * Reads, writes and checks a controller's settings. Max Transfer arrives as text or as bytes, and
 * both end as one integer; parsing does not limit its range, which CheckOmronDeviceSettings does
 * separately along with unit and model.
 */
#include "servers/serial/baskel/protocol/hostlink_device_settings.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qy::hostlink {
namespace {

constexpr std::array<std::string_view, 7> kModels{"C200HS", "C200H", "C20",   "CQM1",
                                                  "CVM1",   "Other", "No initialization"};

}  // namespace

bool IsKnownModel(std::string_view model) noexcept {
    for (std::string_view known : kModels) {
        if (known == model) return true;
    }
    return false;
}

std::optional<int> ParseOmronDeviceSettings(std::string_view text) {
    const std::string copy(text);  // sscanf needs the terminating NUL
    int value = 0;
    if (std::sscanf(copy.c_str(), "Max Transfer=%d", &value) != 1) {
        return std::nullopt;
    }
    return value;
}

std::string FormatOmronDeviceSettings(int maxTransfer) { return "Max Transfer=" + std::to_string(maxTransfer); }

int MaxTransferFromBytes(std::span<const BYTE> bytes) {
    if (bytes.size() == 4) {
        std::uint32_t value = 0;
        // The lowest byte comes first: 64 00 00 00 in hex gives 100. Four bytes take this path
        // even when they are printable text.
        for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        return static_cast<int>(value);
    }
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    // An empty value may come with no storage at all: nothing to look into then.
    const std::size_t length = bytes.empty() ? 0 : strnlen(chars, bytes.size());
    return ParseOmronDeviceSettings(std::string_view(chars, length)).value_or(kFallbackMaxTransfer);
}

// The first broken rule decides the result: unit 40 with an unknown model gives 1, not 2.
WORD CheckOmronDeviceSettings(long unit, std::string_view model, long maxTransfer) {
    if (unit < 0 || unit > 31) return 1;
    if (!IsKnownModel(model)) return 2;
    if (maxTransfer < 0 || maxTransfer > 9999) return 3;
    return 0;
}

long UnitOf(std::string_view address) { return std::atol(std::string(address).c_str()); }

}  // namespace qy::hostlink
