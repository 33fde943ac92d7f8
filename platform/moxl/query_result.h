#pragma once
// The rows of one query, read to the end when the query runs, so that no statement (and no lock on the
// file) stays open while a caller walks a recordset at its own pace.
#include <string>
#include <string_view>
#include <vector>

#include "platform/moxl/database.h"
#include "platform/moxl/stored_value.h"

namespace qy::moxl {

struct QueryColumn {
    std::string name;
    ColumnKind kind;  // from the table column it reads; Any for an expression
};

struct QueryResult {
    std::vector<QueryColumn> columns;
    std::vector<std::vector<StoredValue>> rows;  // each row holds columns.size() values
};

// Runs sql when it is exactly one read-only query (statement_guard.h) and reads all its rows.
QueryResult RunReadOnlyQuery(Database& db, std::string_view sql);

}  // namespace qy::moxl
