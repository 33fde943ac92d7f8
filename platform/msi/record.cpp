/*
 * Reads one field of a record as null, text or number, converting between number and text where
 * asked. A field index past the end reads as null instead of failing, so callers need no bounds
 * check of their own.
 */
#include "platform/msi/record.h"

#include <charconv>

namespace qy::msi {

bool Record::IsNull(unsigned field) const {
    return field >= fields.size() || std::holds_alternative<std::monostate>(fields[field]);
}

std::string Record::Text(unsigned field) const {
    if (field >= fields.size()) return {};
    if (const auto* n = std::get_if<int>(&fields[field])) return std::to_string(*n);
    if (const auto* s = std::get_if<std::string>(&fields[field])) return *s;
    return {};
}

std::optional<int> Record::Number(unsigned field) const {
    if (field >= fields.size()) return std::nullopt;
    if (const auto* n = std::get_if<int>(&fields[field])) return *n;
    if (const auto* s = std::get_if<std::string>(&fields[field])) {
        int value = 0;
        const char* end = s->data() + s->size();
        const auto [ptr, ec] = std::from_chars(s->data(), end, value);
        // The whole text must parse: "42" gives 42, while "42x", "" and a value beyond int give
        // nullopt.
        if (ec == std::errc() && ptr == end && !s->empty()) return value;
    }
    return std::nullopt;
}

}  // namespace qy::msi
