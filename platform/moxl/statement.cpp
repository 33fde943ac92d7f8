/*
 * Owns one prepared SQLite statement and moves values between it and StoredValue. Callers bind
 * parameters, counted from 1, then call Run for a write, or Step and then Column, counted from 0,
 * for a read. Failed binds and steps are thrown as MoxlError. Step takes its error details from
 * the connection, so the database's lock should be held around it, as RowStore does.
 */
#include "platform/moxl/statement.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "platform/moxl/moxl_error.h"

namespace qy::moxl {

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The source is left with null pointers, and finalizing null does nothing, so the statement is
// finalized just once.
Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test, a self-move would finalize the statement and then keep the dead pointer.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

void Statement::Bind(int index, const StoredValue& value) {
    int rc = SQLITE_OK;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt_, index, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once; RowStore::BindKeys passes a
        // temporary that is gone before the statement runs.
        rc = sqlite3_bind_text64(stmt_, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
        // A zero-length blob must still be a blob, not NULL: bind_blob with a null pointer would store NULL.
        rc = bytes->empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                            : sqlite3_bind_blob64(stmt_, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_null(stmt_, index);
    }
    if (rc != SQLITE_OK) throw MoxlError(kDatabaseFailure, sqlite3_errstr(rc));
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Code and message are fetched before the reset, and the message is copied, because later
    // SQLite calls on the connection may overwrite them.
    const int extended = sqlite3_extended_errcode(db_);
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    // Only key clashes become kDuplicateRow. Other constraint errors, such as NULL in a NOT NULL
    // column, go out as kDatabaseFailure.
    if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE) {
        throw MoxlError(kDuplicateRow, "A row with these keys exists already.");
    }
    throw MoxlError(kDatabaseFailure, message);
}

void Statement::Run() {
    while (Step()) {
    }
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

StoredValue Statement::Column(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, index);
        case SQLITE_TEXT: {
            // The text is requested before its size, so that the byte count refers to the UTF-8
            // form. Both are copied out, as the pointer dies with the next step or finalize.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            const int size = sqlite3_column_bytes(stmt_, index);
            return std::string(text, static_cast<std::size_t>(size));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
            const int size = sqlite3_column_bytes(stmt_, index);
            // SQLite returns null for a zero-length blob; it becomes empty Bytes, which stays
            // distinct from the monostate used for NULL.
            return data == nullptr ? Bytes{} : Bytes(data, data + size);
        }
        default:
            return std::monostate{};
    }
}

const char* Statement::ColumnName(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name != nullptr ? name : "";
}

ColumnKind Statement::ColumnKindOf(int index) const {
    // SQLite gives a null pointer here for an expression such as SELECT 1, or for a column
    // declared without a type.
    return KindFromDeclaredType(sqlite3_column_decltype(stmt_, index));
}

}  // namespace qy::moxl
