/*
 * Reads a device's retry count, time-out and slave number from text. Every field goes through one
 * strict decimal parser, and a settings field it rejects keeps its default without affecting the
 * other.
 */
#include "servers/serial/torwick/protocol/torwick_device_settings.h"

#include <charconv>
#include <cstdint>

namespace qy::torwick {
namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole field as a decimal number of 0 to 0xFFFFFFFF, or nothing.
std::optional<DWORD> Decimal(std::string_view field) {
    field = Trimmed(field);
    // from_chars does not accept a plus sign, so one is removed first.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc{} || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

TorwickDeviceSettings ParseTorwickDeviceSettings(std::string_view text) {
    TorwickDeviceSettings settings;
    const std::size_t colon = text.find(':');
    // Without a colon the whole text is the retry count: "5" gives 5 retries and the default
    // time-out.
    if (const auto retries = Decimal(text.substr(0, colon))) {
        settings.retryCount = *retries;
    }
    if (colon != std::string_view::npos) {
        // The rest of the text must be one number, so "3:2000:1" keeps the default time-out.
        if (const auto timeout = Decimal(text.substr(colon + 1))) {
            settings.timeout = *timeout;
        }
    }
    return settings;
}

std::optional<BYTE> ParseSlaveAddress(std::string_view text) {
    const auto value = Decimal(text);
    if (!value || *value > 15) {
        return std::nullopt;
    }
    return static_cast<BYTE>(*value);
}

}  // namespace qy::torwick
