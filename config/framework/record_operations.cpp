/*
 * Carries the record operations of the configuration API from caller buffers to the library's
 * dialog or the database, and turns exceptions into result codes. Registering and editing share
 * two helpers, one for records known by a single name and one for items, which fill a
 * RecordDialogRequest, run the dialog on it and copy the changed request back only after a 0. The
 * deletes share DeleteRow, which does the connection check and the catching, so the lambdas passed
 * to it may simply throw.
 */
#include "config/framework/record_operations.h"

#include <stdexcept>

#include "config/framework/list_queries.h"
#include "config/framework/name_buffer.h"
#include "config/framework/query_rows.h"
#include "config/framework/transaction.h"

namespace qy::cfg {

namespace {

// Runs the dialog for the request; the result and, after OK, the request as the dialog left it.
DWORD RunDialog(CConfigLibApp& app, RecordDialogRequest& request) {
    // An empty callable would throw when called and be answered as 32800, so the missing dialog is
    // told apart first.
    if (!app.Dialog()) return 2;
    try {
        return app.Dialog()(app, request);
    } catch (...) {
        return 32800;
    }
}

// For a new record the buffer is output only: its old content is not read and the dialog starts
// without a name. An edit reads the name first, since it says which record to open.
DWORD NamedRecordDialog(CConfigLibApp& app, RecordKind kind, char* name, bool isNew) {
    if (!app.IsConnected()) return 1;
    RecordDialogRequest request;
    request.kind = kind;
    request.isNew = isNew;
    if (!isNew) {
        const std::optional<std::string> given = ReadName(name);
        if (!given) return 32800;
        request.name = *given;
    }
    const DWORD result = RunDialog(app, request);
    // By now the dialog has finished with 0, so 32800 here means only that the name could not be
    // handed back, not that the dialog was undone.
    if (result == 0 && !CopyName(name, request.name)) return 32800;
    return result;
}

DWORD ItemDialog(CConfigLibApp& app, char* device, char* item, VARIANT* attributes, bool isNew) {
    if (!app.IsConnected()) return 1;
    RecordDialogRequest request;
    request.kind = RecordKind::Item;
    request.isNew = isNew;
    const std::optional<std::string> givenDevice = ReadName(device);
    // A new item starts with an empty name whatever the buffer holds, but its device is read in
    // both cases, as the item belongs to one.
    const std::optional<std::string> givenItem = isNew ? std::optional<std::string>("") : ReadName(item);
    if (!givenDevice || !givenItem) return 32800;
    request.device = *givenDevice;
    request.name = *givenItem;
    const DWORD result = RunDialog(app, request);
    if (result != 0) return result;
    // Both names are checked before either buffer changes.
    if (request.name.size() >= kConfigNameBufferSize || request.device.size() >= kConfigNameBufferSize) return 32800;
    if (!CopyName(item, request.name) || !CopyName(device, request.device)) return 32800;
    if (attributes != nullptr) {
        // Frees what the caller's VARIANT held, so it must be an initialised one on entry. If the
        // array cannot be made, the answer is still 0 and the names are already copied.
        VariantClear(attributes);
        *attributes = MakeItemAttributes(request.item, app.Identity().attributeTrue).Detach();
    }
    return result;
}

// Runs one delete against the connected database. Whatever the callable throws, including from the
// upkeep it may run after the delete, becomes 32800.
template <class Delete>
DWORD DeleteRow(CConfigLibApp& app, Delete&& remove) {
    if (!app.IsConnected()) return 1;
    try {
        remove(app.Database());
        return 0;
    } catch (...) {
        return 32800;
    }
}

// Building a std::string from a null pointer is undefined, so NULL becomes an empty name here.
std::string Text(const char* name) { return name != nullptr ? std::string(name) : std::string(); }

}  // namespace

ComVariant MakeItemAttributes(const ItemAttributes& item, VARIANT_BOOL attributeTrue) {
    ComVariant result;
    // 1 element, then 5: element i is stored at the index vector (0, i), leftmost dimension first.
    const SAFEARRAYBOUND bounds[] = {{1, 0}, {5, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (array == nullptr) return result;
    ComVariant elements[5];
    // The first failure stays in hr: later conversions are skipped, the loop below does not start,
    // and the array is destroyed.
    HRESULT hr = DispatchArg<std::string>::Write(item.address, *elements[0].Receive());
    if (SUCCEEDED(hr)) hr = DispatchArg<std::string>::Write(item.nativeDataType, *elements[1].Receive());
    elements[2].Receive()->vt = VT_I4;
    elements[2].get().lVal = item.count;
    elements[3].Receive()->vt = VT_BOOL;
    // Any nonzero flag counts as set: 1 and -1 both store attributeTrue.
    elements[3].get().boolVal = item.onDataChange != FALSE ? attributeTrue : VARIANT_FALSE;
    if (item.rateText) {
        if (SUCCEEDED(hr)) hr = DispatchArg<std::string>::Write(*item.rateText, *elements[4].Receive());
    } else {
        elements[4].Receive()->vt = VT_R8;
        elements[4].get().dblVal = item.rate;
    }
    // SafeArrayPutElement stores a copy, so the local elements keep and release their own values.
    for (LONG i = 0; SUCCEEDED(hr) && i < 5; ++i) {
        const LONG indices[] = {0, i};
        hr = SafeArrayPutElement(array, indices, &elements[i].get());
    }
    if (FAILED(hr)) {
        // No VARIANT owns the array yet, so it has to be freed by hand on this path.
        SafeArrayDestroy(array);
        return result;
    }
    result.Receive()->vt = VT_ARRAY | VT_VARIANT;
    result.get().parray = array;
    return result;
}

DWORD RegisterCommResource(CConfigLibApp& app, char* name) {
    return NamedRecordDialog(app, RecordKind::CommResource, name, true);
}

DWORD EditCommResource(CConfigLibApp& app, char* name) {
    return NamedRecordDialog(app, RecordKind::CommResource, name, false);
}

DWORD RegisterDevice(CConfigLibApp& app, char* name) { return NamedRecordDialog(app, RecordKind::Device, name, true); }

DWORD EditDevice(CConfigLibApp& app, char* name) { return NamedRecordDialog(app, RecordKind::Device, name, false); }

DWORD RegisterItem(CConfigLibApp& app, char* device, char* item, VARIANT* attributes) {
    return ItemDialog(app, device, item, attributes, true);
}

DWORD EditItem(CConfigLibApp& app, char* device, char* item, VARIANT* attributes) {
    return ItemDialog(app, device, item, attributes, false);
}

DWORD UnRegisterCommResource(CConfigLibApp& app, const char* name) {
    return DeleteRow(app, [&](ConfigDatabase& db) {
        db.GenericResource().Delete(Text(name), app.ServerName());
        // Reached only when the delete did not throw. If the upkeep throws, the answer is 32800
        // although the row was deleted.
        if (app.Identity().upkeep.resourceDeleted) app.Identity().upkeep.resourceDeleted(Text(name));
    });
}

DWORD UnRegisterDevice(CConfigLibApp& app, const char* device) {
    // The device's items go with it, in one transaction: left behind they would belong to no device, and a
    // device made later under the name would find them.
    return DeleteRow(app, [&](ConfigDatabase& db) {
        ComVariant items;
        // The item names are gathered before anything is deleted; a list that cannot be read stops
        // the whole operation with the device still in place.
        if (GetItemList(app, device, &items.get()) != 0) throw std::runtime_error("the items cannot be listed");
        Transaction transaction(db.Manager());
        db.Devices().Delete(app.ServerName(), Text(device));
        for (LONG row = 0; row < RowCount(items.get()); ++row) {
            // Field 0 is the item's name. An item that fails to delete throws past Commit, so the
            // device's delete is not kept either.
            db.Items().Delete(app.ServerName(), Text(device), FieldText(items.get(), 0, row));
        }
        transaction.Commit();
        // Runs after Commit, so a failure here answers 32800 but does not bring the device or its
        // items back.
        if (app.Identity().upkeep.deviceDeleted) app.Identity().upkeep.deviceDeleted(Text(device));
    });
}

DWORD UnRegisterItem(CConfigLibApp& app, const char* device, const char* item) {
    return DeleteRow(app, [&](ConfigDatabase& db) { db.Items().Delete(app.ServerName(), Text(device), Text(item)); });
}

}  // namespace qy::cfg
