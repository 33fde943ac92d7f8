/*
 * Copies the whole result of one read-only query into memory while holding the connection's lock.
 */
#include "platform/moxl/query_result.h"

#include <mutex>

#include "platform/moxl/statement_guard.h"

namespace qy::moxl {

QueryResult RunReadOnlyQuery(Database& db, std::string_view sql) {
    // Held until the last row is read; the lock is recursive, so connection calls on this thread
    // can take it again.
    std::lock_guard hold(db.lock());
    Statement statement = PrepareReadOnlyQuery(db, sql);
    QueryResult result;
    const int count = statement.ColumnCount();
    // Described before the first step, so a query with no rows still returns its columns.
    for (int i = 0; i < count; ++i) result.columns.push_back({statement.ColumnName(i), statement.ColumnKindOf(i)});
    while (statement.Step()) {
        std::vector<StoredValue> row;
        row.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) row.push_back(statement.Column(i));
        result.rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace qy::moxl
