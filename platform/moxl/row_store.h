#pragma once
// Keyed single-row access to one table: the storage half of every row object. Keys are compared without
// regard to letter case (the key columns are NOCASE), so "Torwick" finds the row written as "TORWICK".
// A key is never written empty: no device server can load a record without a name, so every writer gets the
// same refusal (kEmptyName) and nothing is written.
// Not thread-safe on its own: each call takes the database's lock for its statement.
#include <string>
#include <vector>

#include "platform/moxl/database.h"
#include "platform/moxl/schema.h"

namespace qy::moxl {

// Key values in the order of TableDef::selectKeys.
using RowKeys = std::vector<std::string>;

class RowStore {
public:
    RowStore(Database& db, const TableDef& table) : db_(db), table_(table) {}

    bool Exists(const RowKeys& keys);
    // Inserts a row with these keys and every other column at its default. kDuplicateRow when one exists,
    // kEmptyName when a key is empty.
    void Create(const RowKeys& keys);
    // kRowNotFound when no row has these keys.
    void Delete(const RowKeys& keys);
    // kRowNotFound when the row is gone.
    StoredValue Get(const RowKeys& keys, int column);
    // Writes one column. Writing a key column renames the row (kDuplicateRow when another row has the new
    // keys); the result is the keys that select the row afterwards. kRowNotFound when the row is gone,
    // kEmptyName for an empty key.
    RowKeys Put(const RowKeys& keys, int column, const StoredValue& value);

private:
    std::string KeyCondition() const;  // "k1" = ?1 AND "k2" = ?2 ...
    void BindKeys(Statement& statement, const RowKeys& keys) const;
    const ColumnDef& ColumnAt(int column) const;

    Database& db_;
    const TableDef& table_;
};

}  // namespace qy::moxl
