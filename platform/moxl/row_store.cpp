/*
 * Builds and runs one SQL statement per call against the table it was given. KeyCondition writes
 * the WHERE clause with numbered parameters and BindKeys fills them, so both must follow the order
 * of selectKeys. Identifiers come from the table definition, while caller values travel only as
 * bound parameters. The database's lock is held from before Prepare until the statement is
 * finalized, because the statement is declared after the lock guard and so destroyed before it.
 */
#include "platform/moxl/row_store.h"

#include <sqlite3.h>

#include <mutex>

#include "platform/moxl/moxl_error.h"

namespace qy::moxl {

namespace {

[[noreturn]] void NotFound() { throw MoxlError(kRowNotFound, "No row with these keys exists."); }

// A key names its row: an empty one names none the loaders can use.
void RequireName(const ColumnDef& column, const std::string& text) {
    if (text.empty()) throw MoxlError(kEmptyName, std::string("The ") + column.name + " must not be empty.");
}

}  // namespace

// Also catches -1, which TableDef::ColumnIndex gives for an unknown name.
const ColumnDef& RowStore::ColumnAt(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= table_.columns.size()) {
        throw MoxlError(kDatabaseFailure, "No such column.");
    }
    return table_.columns[static_cast<std::size_t>(column)];
}

// Parameter i + 1 belongs to selectKeys[i]. For the devices table this gives "server" = ?1 AND
// "device name" = ?2.
std::string RowStore::KeyCondition() const {
    std::string condition;
    for (std::size_t i = 0; i < table_.selectKeys.size(); ++i) {
        if (i > 0) condition += " AND ";
        condition += QuoteIdentifier(ColumnAt(table_.selectKeys[i]).name) + " = ?" + std::to_string(i + 1);
    }
    return condition;
}

// The count must match exactly, since SQLite treats an unbound parameter as NULL and the
// comparison would then match no row.
void RowStore::BindKeys(Statement& statement, const RowKeys& keys) const {
    if (keys.size() != table_.selectKeys.size()) throw MoxlError(kDatabaseFailure, "Wrong number of keys.");
    for (std::size_t i = 0; i < keys.size(); ++i) statement.Bind(static_cast<int>(i + 1), StoredValue(keys[i]));
}

bool RowStore::Exists(const RowKeys& keys) {
    std::lock_guard hold(db_.lock());
    Statement query = db_.Prepare("SELECT 1 FROM " + QuoteIdentifier(table_.name) + " WHERE " + KeyCondition());
    BindKeys(query, keys);
    return query.Step();
}

// Names only the key columns, so the others take their schema defaults. A duplicate is not looked
// for beforehand; the primary key rejects it and Statement::Step turns that into kDuplicateRow.
void RowStore::Create(const RowKeys& keys) {
    for (std::size_t i = 0; i < table_.selectKeys.size() && i < keys.size(); ++i) {
        RequireName(ColumnAt(table_.selectKeys[i]), keys[i]);
    }
    std::string columns;
    std::string values;
    for (std::size_t i = 0; i < table_.selectKeys.size(); ++i) {
        if (i > 0) {
            columns += ", ";
            values += ", ";
        }
        columns += QuoteIdentifier(ColumnAt(table_.selectKeys[i]).name);
        values += "?" + std::to_string(i + 1);
    }
    std::lock_guard hold(db_.lock());
    Statement insert =
        db_.Prepare("INSERT INTO " + QuoteIdentifier(table_.name) + " (" + columns + ") VALUES (" + values + ")");
    BindKeys(insert, keys);
    insert.Run();
}

void RowStore::Delete(const RowKeys& keys) {
    std::lock_guard hold(db_.lock());
    Statement remove = db_.Prepare("DELETE FROM " + QuoteIdentifier(table_.name) + " WHERE " + KeyCondition());
    BindKeys(remove, keys);
    remove.Run();
    // A DELETE that matches nothing is no error to SQLite, so the change count has to tell. It
    // belongs to the connection, which is why it is read while the lock is still held.
    if (sqlite3_changes(db_.handle()) == 0) NotFound();
}

StoredValue RowStore::Get(const RowKeys& keys, int column) {
    std::lock_guard hold(db_.lock());
    Statement query = db_.Prepare("SELECT " + QuoteIdentifier(ColumnAt(column).name) + " FROM " +
                                  QuoteIdentifier(table_.name) + " WHERE " + KeyCondition());
    BindKeys(query, keys);
    if (!query.Step()) NotFound();
    return query.Column(0);
}

RowKeys RowStore::Put(const RowKeys& keys, int column, const StoredValue& value) {
    const std::string target = QuoteIdentifier(ColumnAt(column).name);
    RowKeys renamed = keys;
    // Works out the keys after the write; a column outside the key leaves them as they were. For
    // devices, selectKeys is {1, 0}: writing "B" to column 0 of the row {"S", "A"} skips i = 0,
    // replaces entry 1 and gives {"S", "B"}.
    for (std::size_t i = 0; i < table_.selectKeys.size() && i < renamed.size(); ++i) {
        if (table_.selectKeys[i] != column) continue;
        const auto* text = std::get_if<std::string>(&value);
        if (text == nullptr) throw MoxlError(kDatabaseFailure, "A key must be text.");
        RequireName(ColumnAt(column), *text);
        renamed[i] = *text;
    }
    std::lock_guard hold(db_.lock());
    // The new value takes the parameter after the keys.
    const int valueIndex = static_cast<int>(keys.size()) + 1;
    Statement update = db_.Prepare("UPDATE " + QuoteIdentifier(table_.name) + " SET " + target + " = ?" +
                                   std::to_string(valueIndex) + " WHERE " + KeyCondition());
    // The WHERE clause needs the old keys, as the row still bears them when it is looked up. With
    // two keys they fill ?1 and ?2, and the new value is ?3.
    BindKeys(update, keys);
    update.Bind(valueIndex, value);
    update.Run();
    if (sqlite3_changes(db_.handle()) == 0) NotFound();

    return renamed;
}

}  // namespace qy::moxl
