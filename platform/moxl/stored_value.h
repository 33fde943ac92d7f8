#pragma once
// A value as the SQL engine stores it, and the kind a column declares. The store keeps text, integers,
// doubles, byte strings and NULL; the declared kind tells which automation type a column reads back as.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qy::moxl {

using Bytes = std::vector<std::uint8_t>;
// monostate is SQL NULL.
using StoredValue = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

// What a column holds. Any keeps whatever kind was stored (no conversion on the way in or out).
enum class ColumnKind { Any, Text, Short, Long, Bool, Double, Blob };

// The declared SQL type of each kind, and back. Unknown or absent declarations are Any.
const char* DeclaredType(ColumnKind kind);
ColumnKind KindFromDeclaredType(const char* declared);

inline bool IsNull(const StoredValue& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace qy::moxl
