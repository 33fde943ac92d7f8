/*
 * A settings string is consumed from the front, key by key, and can be written back in the same
 * form. ParseDeviceSettings starts from the struct's defaults and lets NumberAfter cut each
 * recognised key and number off the text, so the order of keys is fixed. FormatDeviceSettings
 * emits that same order, which lets its output be parsed again.
 */
#include "servers/serial/quarnel/protocol/s5_device_settings.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>

namespace qy::s5 {
namespace {

// A decimal number after the key as "%d" reads it (blanks skipped, optional sign); a value beyond int is
// held at the nearest end of its range.
std::optional<int> NumberAfter(std::string_view& text, std::string_view key) {
    if (text.substr(0, key.size()) != key) return std::nullopt;
    std::string_view rest = text.substr(key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
        // Capping at every digit keeps the product far from 64-bit overflow. The cap is one above
        // INT_MAX so that -2147483648 still comes out exactly.
        value = std::min<std::int64_t>(value * 10 + (rest[digits] - '0'), std::int64_t{INT_MAX} + 1);
    }
    if (digits == 0) return std::nullopt;
    // The text advances only on success, and the next key must begin right after the last digit; a
    // blank before the semicolon ends the parse.
    text = rest.substr(digits);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

DeviceSettings ParseDeviceSettings(std::string_view text) {
    DeviceSettings settings;
    const std::array<std::pair<std::string_view, int*>, 4> fields{{{"Protocol=", &settings.protocol},
                                                                   {";Retry=", &settings.retry},
                                                                   {";Batch=", &settings.batch},
                                                                   {";MaxTransfer=", &settings.maxTransfer}}};
    for (const auto& [key, value] : fields) {
        const std::optional<int> read = NumberAfter(text, key);
        // With "Protocol=2;Batch=0" the Retry key is missing, so Batch is not reached and stays 1.
        if (!read) break;
        *value = *read;
    }
    return settings;
}

std::string FormatDeviceSettings(const DeviceSettings& settings) {
    return "Protocol=" + std::to_string(settings.protocol) + ";Retry=" + std::to_string(settings.retry) +
           ";Batch=" + std::to_string(settings.batch) + ";MaxTransfer=" + std::to_string(settings.maxTransfer);
}

}  // namespace qy::s5
