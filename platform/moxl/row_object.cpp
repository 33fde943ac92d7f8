/*
 * Turns late-bound property and method calls into single-row reads and writes. The Add functions
 * register handlers that lead to Select, Delete, Get and Put, which build a short-lived RowStore
 * on a lease of the open database. Select sets the selection that Get and Put need, so it has to
 * come first, whereas Delete takes its own keys. Where both locks are needed, mutex_ is taken
 * before the store takes the database's lock.
 */
#include "platform/moxl/row_object.h"

#include <string>

#include "platform/moxl/automation_errors.h"
#include "platform/moxl/shared_database.h"
#include "platform/moxl/variant_codec.h"

namespace qy::moxl {

// The handler needs as many string parameters as the table has key columns: one for servers, two
// for devices, three for items. A table with four keys would fall into the three-key case and be
// refused by RowStore::BindKeys.
void RowObject::AddSelect(DISPID id) {
    using S = std::string;
    switch (table_.selectKeys.size()) {
        case 1:
            AddPropertyPut(id, "Select", [this](bool create, S a) { Select(create, {a}); });
            break;
        case 2:
            AddPropertyPut(id, "Select", [this](bool create, S a, S b) { Select(create, {a, b}); });
            break;
        default:
            AddPropertyPut(id, "Select", [this](bool create, S a, S b, S c) { Select(create, {a, b, c}); });
            break;
    }
}

void RowObject::AddDelete(DISPID id) {
    using S = std::string;
    switch (table_.selectKeys.size()) {
        case 1:
            AddMethod(id, "Delete", [this](S a) { Delete({a}); });
            break;
        case 2:
            AddMethod(id, "Delete", [this](S a, S b) { Delete({a, b}); });
            break;
        default:
            AddMethod(id, "Delete", [this](S a, S b, S c) { Delete({a, b, c}); });
            break;
    }
}

void RowObject::AddColumn(DISPID id, const char* name, int column) {
    AddPropertyGet(id, name, [this, column] { return Get(column); });
    AddPropertyPut(id, name, [this, column](ComVariant value) { Put(column, value); });
}

RowKeys RowObject::Selected() {
    if (!selected_) throw MoxlError(kNoRowSelected, "No row is selected.");
    return *selected_;
}

void RowObject::Select(bool create, RowKeys keys) {
    Raising([&] {
        std::lock_guard hold(mutex_);
        // Must come before RequireDatabase: that call and the store calls can throw, and the old
        // selection would survive them.
        selected_.reset();
        DatabaseLease db = RequireDatabase();
        RowStore store(*db, table_);
        if (create) {
            store.Create(keys);
        } else if (!store.Exists(keys)) {
            throw MoxlError(kRowNotFound, std::string("No such row in ") + table_.name + ".");
        }
        selected_ = std::move(keys);
    });
}

// Uses neither mutex_ nor the selection. If the deleted row is the selected one, its keys stay
// selected and the next Get or Put throws kRowNotFound.
void RowObject::Delete(const RowKeys& keys) {
    Raising([&] {
        DatabaseLease db = RequireDatabase();
        RowStore(*db, table_).Delete(keys);
    });
}

ComVariant RowObject::Get(int column) {
    return Raising([&] {
        std::lock_guard hold(mutex_);
        const RowKeys keys = Selected();
        DatabaseLease db = RequireDatabase();
        const StoredValue value = RowStore(*db, table_).Get(keys, column);
        return ToVariant(value, table_.columns[static_cast<std::size_t>(column)].kind);
    });
}

void RowObject::Put(int column, const ComVariant& value) {
    Raising([&] {
        std::lock_guard hold(mutex_);
        const RowKeys keys = Selected();
        const StoredValue stored = FromVariant(value.get(), table_.columns[static_cast<std::size_t>(column)].kind);
        DatabaseLease db = RequireDatabase();
        // Assigned only once the store has written, so a refused rename keeps the old keys
        // selected.
        selected_ = RowStore(*db, table_).Put(keys, column, stored);
    });
}

}  // namespace qy::moxl
