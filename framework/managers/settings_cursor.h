#pragma once
// SettingsCursor: reads a settings text the way a scanf of its form would: literal parts match exactly, a
// number may have blanks and a sign before its digits, and the first mismatch ends the reading. Shared by
// the serial-port manager (which reads the communication settings) and the configuration libraries (which
// read back what their dialogs wrote). Header only: it needs nothing of either library.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

namespace qy {

class SettingsCursor {
public:
    explicit SettingsCursor(std::string_view text) : rest_(text) {}

    bool Literal(std::string_view expected) {
        if (rest_.substr(0, expected.size()) != expected) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }

    // The characters up to a semicolon or an apostrophe (at least one), or nullopt.
    std::optional<std::string_view> PortText() {
        const std::size_t end = std::min(rest_.find_first_of(";'"), rest_.size());
        if (end == 0) return std::nullopt;
        const std::string_view port = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return port;
    }

    // A decimal int; a value outside int is a mismatch like any other.
    std::optional<int> Number() {
        std::size_t at = 0;
        while (at < rest_.size() && std::isspace(static_cast<unsigned char>(rest_[at]))) ++at;
        const bool negative = at < rest_.size() && rest_[at] == '-';
        if (at < rest_.size() && (rest_[at] == '-' || rest_[at] == '+')) ++at;
        long long magnitude = 0;
        const char* first = rest_.data() + at;
        const auto [end, error] = std::from_chars(first, rest_.data() + rest_.size(), magnitude);
        if (error != std::errc() || end == first || *first == '-') return std::nullopt;
        const long long value = negative ? -magnitude : magnitude;
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
        rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
        return static_cast<int>(value);
    }

private:
    std::string_view rest_;
};
}  // namespace qy
