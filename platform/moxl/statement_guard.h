#pragma once
// Caller-supplied SQL runs only when it is exactly one read-only query. Text spliced into a query (a name
// holding "'; DELETE FROM items; --") therefore cannot change the database: a second statement, a write,
// a transaction statement, ATTACH or a PRAGMA is refused before anything runs.
#include <string_view>

#include "platform/moxl/database.h"
#include "platform/moxl/statement.h"

namespace qy::moxl {

// Prepares sql as a single read-only query of db. Throws MoxlError(kStatementRefused) for anything else,
// MoxlError(kDatabaseFailure) when the query itself is wrong (an unknown table, a syntax error).
Statement PrepareReadOnlyQuery(Database& db, std::string_view sql);

}  // namespace qy::moxl
