#pragma once
// A prepared SQL statement that finalises itself, with values bound and read as StoredValue.
// Used under the owning Database's lock; not shared between threads.
#include "platform/moxl/stored_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qy::moxl {

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds parameter index (from 1).
    void Bind(int index, const StoredValue& value);
    // Steps once: true when a row is ready, false when done. Throws MoxlError with the engine's code:
    // kDuplicateRow for a primary-key clash, kDatabaseFailure otherwise.
    bool Step();
    // Runs a statement that returns no rows to its end.
    void Run();

    int ColumnCount() const;
    StoredValue Column(int index) const;
    const char* ColumnName(int index) const;
    ColumnKind ColumnKindOf(int index) const;  // from the declared type of a table column; Any otherwise

    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace qy::moxl
