/*
 * Copies a package file into an in-memory SQLite database and runs a small, checked query language
 * on it. OpenView parses a query, swaps its table and column names for the schema's own, writes
 * fresh SQL from them and prepares it once. Execute binds values, Fetch then steps one row at a
 * time into a Record, and InsertTemporary and Delete change the in-memory copy through separate
 * statements. The order of the generated placeholders and the layout of columns_ tie these methods
 * together, so a change in OpenView usually needs a matching one in View. A View borrows its
 * PackageDatabase and must be destroyed before it.
 */
#include "platform/msi/package_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "platform/msi/msi_api.h"

namespace qy::msi {

namespace {

// The sizes are compared first because sqlite3_strnicmp stops after the given length and would
// accept a mere prefix. Only ASCII letters fold.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && sqlite3_strnicmp(a.c_str(), b.c_str(), static_cast<int>(a.size())) == 0;
}

// Names are checked against the schema before use; quoting them still keeps any character inert.
std::string Quoted(const std::string& name) {
    std::string out = "\"";
    for (const char c : name) {
        // A quote inside a name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// Empty text is stored as NULL, the counterpart of ColumnField, which reads empty text back as a
// null field.
void BindField(sqlite3_stmt* stmt, int index, const Field& field) {
    if (const auto* n = std::get_if<int>(&field)) {
        sqlite3_bind_int(stmt, index, *n);
    } else if (const auto* s = std::get_if<std::string>(&field); s && !s->empty()) {
        sqlite3_bind_text(stmt, index, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(stmt, index);
    }
}

// Goes by the type of the stored value, not the declared column type, since SQLite lets the two
// differ from row to row.
Field ColumnField(sqlite3_stmt* stmt, int index) {
    switch (sqlite3_column_type(stmt, index)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(stmt, index);
            // A Field holds a plain int, so a larger value is kept as decimal text: 3000000000
            // becomes "3000000000" instead of being cut to 32 bits.
            if (v < INT_MIN || v > INT_MAX) return std::to_string(v);
            return static_cast<int>(v);
        }
        case SQLITE_NULL:
            return std::monostate{};
        default: {
            // The text must be asked for before its size: this call may convert the value, and the
            // byte count then refers to the converted text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
            const int size = sqlite3_column_bytes(stmt, index);
            if (!text || size == 0) return std::monostate{};
            return std::string(text, static_cast<std::size_t>(size));
        }
    }
}

}  // namespace

std::unique_ptr<PackageDatabase> PackageDatabase::Open(const std::string& path) {
    sqlite3* file = nullptr;
    if (sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, so it still has to be
        // closed.
        sqlite3_close(file);
        return nullptr;
    }
    sqlite3* memory = nullptr;
    sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(memory, "main", file, "main");
    // Opening does not read the file's contents, so a file that is no database is first noticed
    // here. The -1 copies all pages in one step.
    const bool copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    // The backup must be finished before either connection is closed, as SQLite refuses to close
    // one that a backup still uses. A null backup is accepted.
    sqlite3_backup_finish(backup);
    sqlite3_close(file);
    if (!copied) {
        sqlite3_close(memory);
        return nullptr;
    }
    return std::unique_ptr<PackageDatabase>(new PackageDatabase(memory));
}

// sqlite3_close fails and leaves the connection open while statements remain, so views have to be
// gone by now.
PackageDatabase::~PackageDatabase() { sqlite3_close(db_); }

// Looks the name up without regard to ASCII case and returns the schema's spelling, or an empty
// string when no table matches. SQL views and sqlite_master itself are not found.
std::string PackageDatabase::CanonicalTable(const std::string& table) const {
    sqlite3_stmt* stmt = nullptr;
    std::string name;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", -1,
                           &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return name;
}

bool PackageDatabase::HasTable(const std::string& table) const { return !CanonicalTable(table).empty(); }

std::vector<std::string> PackageDatabase::Columns(const std::string& table) const {
    std::vector<std::string> columns;
    const std::string name = CanonicalTable(table);
    if (name.empty()) return columns;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info(?) ORDER BY cid", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return columns;
}

std::vector<Record> PackageDatabase::Rows(const std::string& table) {
    std::vector<Record> rows;
    const std::string name = CanonicalTable(table);
    if (name.empty()) return rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, ("SELECT * FROM " + Quoted(name)).c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        const int n = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Record& row = rows.emplace_back(static_cast<unsigned>(n));
            // Field 0 is the format template, so column i goes to field i + 1.
            for (int i = 0; i < n; ++i) row.fields[static_cast<std::size_t>(i) + 1] = ColumnField(stmt, i);
        }
    }
    sqlite3_finalize(stmt);
    return rows;
}

UINT PackageDatabase::OpenView(const std::string& query, std::unique_ptr<View>& out) {
    auto plan = ParseQuery(query);
    if (!plan) return ERROR_BAD_QUERY_SYNTAX;

    // Every name must be a table of the query or a column of one: only checked names reach the engine.
    std::vector<std::string> tables;
    std::vector<std::vector<std::string>> tableColumns;
    for (const std::string& t : plan->tables) {
        const std::string name = CanonicalTable(t);
        if (name.empty()) return ERROR_BAD_QUERY_SYNTAX;
        tables.push_back(name);
        tableColumns.push_back(Columns(name));
    }
    // Gives the quoted table.column form, or nothing when the name is unknown or matches twice. An
    // unqualified column found in two joined tables is therefore refused, as is any column of a
    // table listed twice.
    auto resolve = [&](const ColumnRef& ref) -> std::optional<std::string> {
        std::optional<std::string> found;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (!ref.table.empty() && !SameName(ref.table, tables[i])) continue;
            for (const std::string& c : tableColumns[i]) {
                if (!SameName(c, ref.column)) continue;
                if (found) return std::nullopt;  // ambiguous
                found = Quoted(tables[i]) + '.' + Quoted(c);
            }
        }
        return found;
    };

    auto view = std::unique_ptr<View>(new View());
    std::string sql = plan->distinct ? "SELECT DISTINCT " : "SELECT ";
    std::vector<std::string> select;
    if (plan->allColumns) {
        for (std::size_t i = 0; i < tables.size(); ++i)
            for (const std::string& c : tableColumns[i]) {
                select.push_back(Quoted(tables[i]) + '.' + Quoted(c));
                if (tables.size() == 1) view->columns_.push_back(c);
            }
    } else {
        for (const ColumnRef& ref : plan->columns) {
            auto r = resolve(ref);
            if (!r) return ERROR_BAD_QUERY_SYNTAX;
            select.push_back(*r);
            view->columns_.push_back(ref.column);
        }
    }
    view->singleTable_ = tables.size() == 1;
    // The rowid goes last so that Fetch can strip it and Delete can find the row. With DISTINCT it
    // is left out, because it would make each row unique and defeat the DISTINCT. A query for Name
    // in File with Size = 5 becomes SELECT "File"."Name", "File".rowid FROM "File" WHERE
    // "File"."Size" = ?.
    if (view->singleTable_ && !plan->distinct) select.push_back(Quoted(tables[0]) + ".rowid");
    for (std::size_t i = 0; i < select.size(); ++i) sql += (i ? ", " : "") + select[i];
    sql += " FROM ";
    for (std::size_t i = 0; i < tables.size(); ++i) sql += (i ? ", " : "") + Quoted(tables[i]);
    for (std::size_t i = 0; i < plan->conditions.size(); ++i) {
        const Condition& c = plan->conditions[i];
        auto left = resolve(c.left);
        if (!left) return ERROR_BAD_QUERY_SYNTAX;
        sql += (i ? " AND " : " WHERE ") + *left;
        switch (c.kind) {
            case Condition::Kind::IsNull: sql += " IS NULL"; break;
            case Condition::Kind::IsNotNull: sql += " IS NOT NULL"; break;
            case Condition::Kind::EqualsColumn: {
                auto right = resolve(c.right);
                if (!right) return ERROR_BAD_QUERY_SYNTAX;
                sql += " = " + *right;
                break;
            }
            // Text, number and parameter conditions each add one placeholder; Execute must bind
            // them in this same order.
            default: sql += " = ?"; break;
        }
    }
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &view->stmt_, nullptr) != SQLITE_OK) return ERROR_BAD_QUERY_SYNTAX;
    // After these two steps a plain one-table view holds the table and then its columns, a
    // one-table DISTINCT view the table alone, and a join nothing. InsertTemporary tells them
    // apart by size.
    if (!view->singleTable_ || plan->distinct) view->columns_.clear();
    if (view->singleTable_) view->columns_.insert(view->columns_.begin(), tables[0]);  // [0] is the table
    view->db_ = this;
    // The plan is moved only now because the lines above still read it. Execute needs its
    // conditions and Fetch its distinct flag.
    view->plan_ = std::move(*plan);
    out = std::move(view);
    return ERROR_SUCCESS;
}

View::~View() { sqlite3_finalize(stmt_); }

// Only binds values; the query starts running at the first Fetch. Extra fields in params are
// ignored.
UINT View::Execute(const Record* params) {
    if (plan_.parameterCount > 0 && (!params || params->count() < static_cast<unsigned>(plan_.parameterCount)))
        return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    // SQLite rejects new bindings on a statement that has been stepped, so the reset comes first.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // index counts all placeholders, parameter only the caller's. For A = 'x' AND B = ? AND C IS
    // NULL AND D = ?, 'x' binds at 1, field 1 at 2 and field 2 at 3.
    int index = 0;
    unsigned parameter = 0;
    for (const Condition& c : plan_.conditions) {
        switch (c.kind) {
            case Condition::Kind::EqualsText:
                sqlite3_bind_text(stmt_, ++index, c.text.c_str(), static_cast<int>(c.text.size()), SQLITE_TRANSIENT);
                break;
            case Condition::Kind::EqualsNumber: sqlite3_bind_int64(stmt_, ++index, c.number); break;
            case Condition::Kind::EqualsParameter: BindField(stmt_, ++index, params->fields[++parameter]); break;
            default: break;
        }
    }
    executed_ = true;
    return ERROR_SUCCESS;
}

UINT View::Fetch(Record& out) {
    if (!executed_) return ERROR_INVALID_HANDLE_STATE;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        // Another step would start the query over from its first row, so Execute is required
        // before fetching again.
        executed_ = false;
        return ERROR_NO_MORE_ITEMS;
    }
    if (rc != SQLITE_ROW) return ERROR_FUNCTION_FAILED;
    const bool hasRowId = singleTable_ && !plan_.distinct;
    // The hidden rowid is not counted: three selected columns give four result columns, n is 3,
    // and the rowid sits at index 3.
    const int n = sqlite3_column_count(stmt_) - (hasRowId ? 1 : 0);
    out = Record(static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) out.fields[static_cast<std::size_t>(i) + 1] = ColumnField(stmt_, i);
    out.fetchedBy = this;
    if (hasRowId) out.rowId = sqlite3_column_int64(stmt_, n);
    return ERROR_SUCCESS;
}

UINT View::InsertTemporary(const Record& row) {
    if (columns_.size() < 2) return ERROR_FUNCTION_FAILED;  // not a one-table view
    std::string sql = "INSERT INTO " + Quoted(columns_[0]) + " (";
    std::string values;
    for (std::size_t i = 1; i < columns_.size(); ++i) {
        sql += (i > 1 ? ", " : "") + Quoted(columns_[i]);
        values += i > 1 ? ", ?" : "?";
    }
    sql += ") VALUES (" + values + ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_->handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return ERROR_FUNCTION_FAILED;
    // Since columns_[0] is the table, column i lines up with field i and placeholder i. Fields the
    // record lacks are inserted as NULL, and surplus ones are ignored.
    for (std::size_t i = 1; i < columns_.size(); ++i)
        BindField(stmt, static_cast<int>(i), i <= row.count() ? row.fields[i] : Field{});
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    // A duplicate key ends the step with a constraint error, which is reported here as a failure.
    return rc == SQLITE_DONE ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

UINT View::Delete(const Record& fetched) {
    if (fetched.fetchedBy != this || !fetched.rowId || columns_.empty()) return ERROR_FUNCTION_FAILED;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "DELETE FROM " + Quoted(columns_[0]) + " WHERE rowid = ?";
    if (sqlite3_prepare_v2(db_->handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return ERROR_FUNCTION_FAILED;
    sqlite3_bind_int64(stmt, 1, *fetched.rowId);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    // Deleting a row that is already gone succeeds in SQL but changes nothing, so the change count
    // is checked as well.
    return rc == SQLITE_DONE && sqlite3_changes(db_->handle()) == 1 ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

// Ends the running query but keeps the prepared statement, so the view can be executed again.
void View::Close() {
    sqlite3_reset(stmt_);
    executed_ = false;
}

}  // namespace qy::msi
