#pragma once
// The common half of the row interfaces (IVEXAServers, IVEXADevices, IVEXAItems, IGenericResource, ISerial,
// IGelwick): each object holds one selected row of its table and reads and writes it by property.
//
// Select(FALSE, keys...) selects an existing row and raises when there is none; Select(TRUE, keys...)
// creates the row and raises 0x8004025D when one exists. A failed Select leaves nothing selected. Gets and
// puts raise when nothing is selected or the row has gone since. A put of a key column renames the row
// (0x8004025D when the new keys are taken) and the selection follows it. Every call works on the process's
// open database (shared_database.h) and raises when none is open.
//
// The selection is guarded by the object's own lock, so calls may come from any thread.
#include <mutex>
#include <optional>

#include "platform/com/dispatch_object.h"
#include "platform/moxl/row_store.h"
#include "platform/moxl/schema.h"

namespace qy::moxl {

class RowObject : public DispatchObject<IDispatch> {
protected:
    RowObject(const char* progId, const TableDef& table) : DispatchObject(progId), table_(table) {}

    // Registers Select as a put taking the create flag and the table's keys in their Select order.
    void AddSelect(DISPID id);
    // Registers Delete as a method taking the table's keys.
    void AddDelete(DISPID id);
    // Registers a property (get and put) of one column of the selected row.
    void AddColumn(DISPID id, const char* name, int column);

private:
    void Select(bool create, RowKeys keys);
    void Delete(const RowKeys& keys);
    ComVariant Get(int column);
    void Put(int column, const ComVariant& value);
    RowKeys Selected();  // the caller holds mutex_

    const TableDef& table_;
    std::mutex mutex_;
    std::optional<RowKeys> selected_;  // guarded by mutex_
};

}  // namespace qy::moxl
