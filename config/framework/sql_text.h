#pragma once
// The one way caller text reaches an SQL statement: BindSqlText fills the "%s" placeholders of a query
// from the string table, each value escaped for the place it stands in. A placeholder right after an
// apostrophe is inside a string literal: every apostrophe of the value is doubled. A placeholder right
// after "[" names a table: the value may not hold "]". Any other placeholder, a value that cannot stand in
// its place, or a count of values that does not match the placeholders throws std::invalid_argument, so
// no caller text ever changes what a statement does. (The database also refuses anything but one
// read-only statement, as a second line.)
#include <initializer_list>
#include <string>
#include <string_view>

namespace qy::cfg {

// The value as the body of an SQL string literal (apostrophes doubled).
std::string QuoteSqlLiteral(std::string_view value);

std::string BindSqlText(std::string_view query, std::initializer_list<std::string_view> values);

}  // namespace qy::cfg
