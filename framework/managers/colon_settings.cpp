/*
 * Splits the text into at most five trimmed views and writes those it can read over the caller's
 * settings. The port length is checked before the first write, so a refusal changes nothing. The
 * other fields pass through converters that answer with an empty optional when they cannot read
 * one, and Assign turns that into no change. The views point into the caller's text and are not
 * kept after the call.
 */
#include "framework/managers/colon_settings.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

namespace qy {
namespace {

constexpr std::size_t kFieldCount = 5;

std::string_view Trimmed(std::string_view field) {
    const std::size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = field.find_last_not_of(" \t");
    return field.substr(first, last - first + 1);
}

// At most the first kFieldCount fields of text, trimmed.
std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    while (fields.size() < kFieldCount) {
        const std::size_t colon = text.find(':');
        // Without a colon the count is npos and the rest of the text is taken. After a final colon
        // one empty field follows: "COM2:" gives "COM2" and "".
        fields.push_back(Trimmed(text.substr(0, colon)));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    return fields;
}

// The whole field as a decimal int, or nothing.
std::optional<int> Decimal(std::string_view field) {
    // from_chars accepts a minus sign but no plus, so a leading plus is removed first.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The end check refuses a number with anything after it, such as "7x"; the error check also
    // covers values too large for an int.
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

std::optional<int> ParityCode(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, int>, 5> kWords{{
        {"None", NOPARITY}, {"Odd", ODDPARITY}, {"Even", EVENPARITY}, {"Mark", MARKPARITY}, {"Space", SPACEPARITY}}};
    for (const auto& [name, code] : kWords) {
        // The match is exact, so "even" is not read as "Even".
        if (word == name) return code;
    }
    return std::nullopt;
}

void Assign(int& target, std::optional<int> value) {
    if (value) target = *value;
}

}  // namespace

bool ParseColonSettings(std::string_view text, CCommRS232Mgr::Settings& settings) {
    const std::vector<std::string_view> fields = Fields(text);
    const auto field = [&](std::size_t index) { return index < fields.size() ? fields[index] : std::string_view(); };
    if (field(0).size() > CCommRS232Mgr::kMaxPortText) return false;
    if (!field(0).empty()) settings.port = std::string(field(0));
    Assign(settings.baudRate, Decimal(field(1)));
    Assign(settings.parity, ParityCode(field(2)));
    Assign(settings.dataBits, Decimal(field(3)));
    Assign(settings.stopBits, Decimal(field(4)));
    return true;
}

}  // namespace qy
