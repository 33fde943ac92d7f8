#pragma once
// The installer's query language, parsed into a plan that names tables, columns and conditions and carries
// every value apart from the query's text, so that running it binds values and never splices them in.
// Parsing checks only the form; the package database checks the names against its tables.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qy::msi {

struct ColumnRef {
    std::string table;  // empty when the query did not qualify the column
    std::string column;
};

struct Condition {
    enum class Kind { EqualsText, EqualsNumber, EqualsParameter, EqualsColumn, IsNull, IsNotNull };
    ColumnRef left;
    Kind kind = Kind::IsNull;
    std::string text;   // EqualsText
    long long number = 0;  // EqualsNumber
    ColumnRef right;    // EqualsColumn
};

struct QueryPlan {
    static constexpr std::size_t kMaxTables = 4;
    bool distinct = false;
    bool allColumns = false;          // SELECT *
    std::vector<ColumnRef> columns;   // when not allColumns
    std::vector<std::string> tables;  // 1 to kMaxTables
    std::vector<Condition> conditions;  // joined by AND
    int parameterCount = 0;
};

// nullopt for anything outside the language.
std::optional<QueryPlan> ParseQuery(std::string_view query);

}  // namespace qy::msi
