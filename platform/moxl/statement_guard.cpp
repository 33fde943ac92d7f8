#include "platform/moxl/statement_guard.h"

#include <sqlite3.h>

#include <limits>
#include <mutex>
#include <string>

#include "platform/moxl/moxl_error.h"

namespace qy::moxl {

namespace {

// sqlite3_stmt_readonly() calls BEGIN, COMMIT, ROLLBACK, SAVEPOINT, ATTACH and DETACH read-only, since they
// write no table, and some PRAGMAs that change the shared connection (busy_timeout) answer a row and count
// as read-only too. A caller's text must do none of that, so the authoriser admits exactly the actions a
// SELECT needs.
int AuthoriseQueryOnly(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

class QueryOnlyAuthoriser {
public:
    explicit QueryOnlyAuthoriser(sqlite3* db) : db_(db) { sqlite3_set_authorizer(db_, AuthoriseQueryOnly, nullptr); }
    ~QueryOnlyAuthoriser() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
    QueryOnlyAuthoriser(const QueryOnlyAuthoriser&) = delete;
    QueryOnlyAuthoriser& operator=(const QueryOnlyAuthoriser&) = delete;

private:
    sqlite3* db_;
};

[[noreturn]] void Refuse(const std::string& why) {
    throw MoxlError(kStatementRefused, "The query was refused: " + why);
}

// True when text holds nothing but white space and comments (which prepare to no statement).
bool OnlyCommentsRemain(sqlite3* db, const char* text, const char* end) {
    while (text < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, text, static_cast<int>(end - text), &raw, &tail);
        Statement next(db, raw);
        if (rc != SQLITE_OK || raw != nullptr) return false;
        if (tail == nullptr || tail <= text) return true;
        text = tail;
    }
    return true;
}

}  // namespace

Statement PrepareReadOnlyQuery(Database& db, std::string_view sql) {
    // The engine stops reading at a NUL; whatever followed would be silently dropped.
    if (sql.find('\0') != std::string_view::npos) Refuse("the text holds a NUL character.");
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) Refuse("the text is too long.");

    std::lock_guard hold(db.lock());
    sqlite3* connection = db.handle();
    QueryOnlyAuthoriser authoriser(connection);

    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    Statement statement(connection, raw);
    if (rc == SQLITE_AUTH) Refuse("only a read-only query may run.");
    if (rc != SQLITE_OK) throw MoxlError(kDatabaseFailure, sqlite3_errmsg(connection));
    if (raw == nullptr) Refuse("the text holds no statement.");
    if (!sqlite3_stmt_readonly(raw) || sqlite3_column_count(raw) == 0) Refuse("only a read-only query may run.");
    if (!OnlyCommentsRemain(connection, tail, sql.data() + sql.size())) Refuse("only one statement may run.");
    return statement;
}

}  // namespace qy::moxl
