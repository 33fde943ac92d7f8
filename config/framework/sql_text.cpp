/*
 * Builds SQL text from a template in one pass from left to right, judging each placeholder by the
 * character just before it.
 */
#include "config/framework/sql_text.h"

#include <stdexcept>

namespace qy::cfg {

std::string QuoteSqlLiteral(std::string_view value) {
    std::string quoted;
    quoted.reserve(value.size());
    for (char c : value) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

std::string BindSqlText(std::string_view query, std::initializer_list<std::string_view> values) {
    std::string sql;
    auto value = values.begin();
    std::size_t at = 0;
    // The search goes on in the template, not in the text built so far, so a value that itself
    // contains "%s" is copied as plain text.
    for (std::size_t found; (found = query.find("%s", at)) != std::string_view::npos; at = found + 2) {
        sql.append(query.substr(at, found - at));
        if (value == values.end()) throw std::invalid_argument("more placeholders than values");
        const char before = found > 0 ? query[found - 1] : '\0';
        if (before == '\'') {
            // The value A'B in '%s' gives 'A''B', which SQL reads back as A'B.
            sql += QuoteSqlLiteral(*value);
        } else if (before == '[') {
            if (value->find(']') != std::string_view::npos) throw std::invalid_argument("table name with ]");
            sql.append(*value);
        } else {
            throw std::invalid_argument("a placeholder outside a literal or a table name");
        }
        ++value;
    }
    if (value != values.end()) throw std::invalid_argument("more values than placeholders");
    sql.append(query.substr(at));
    return sql;
}

}  // namespace qy::cfg
