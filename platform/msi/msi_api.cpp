// The installer's handles: one table per process, under one lock that every call holds for its whole length
// (calls are short, and none calls out of the installer).
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "platform/msi/installation.h"
#include "platform/msi/installed_products.h"

namespace qy::msi {

namespace {

struct InstallEntry {
    std::shared_ptr<Session> session;
};
// Shares the session, which owns the database, so a database handle stays usable for as long as
// its own entry exists.
struct DatabaseEntry {
    std::shared_ptr<Session> session;
};
struct ViewEntry {
    std::shared_ptr<Session> session;  // keeps the database alive while the view is open
    // Declared after session and therefore destroyed before it, so the view never outlives the
    // database it reads.
    std::unique_ptr<View> view;
};
using Entry = std::variant<InstallEntry, DatabaseEntry, ViewEntry, Record>;

// Maps handle numbers to entries of four kinds. A handle is valid for a call only if its entry has
// the kind that call expects, which Find checks. Lock must be held around any use of the table and
// of a pointer Find returned, since closing a handle destroys the entry.
struct HandleTable {
    std::recursive_mutex lock;
    std::map<MSIHANDLE, Entry> entries;
    std::map<MSIHANDLE, bool> pinned;  // installations the runner owns
    MSIHANDLE next = 1;

    // Numbers run upwards and a closed one is not handed out again until the counter wraps, so a
    // stale handle is normally refused. Closing 3 after 5 was given out makes the next handle 6.
    // Zero is skipped because callers take it for "no handle".
    MSIHANDLE Add(Entry entry) {
        while (next == 0 || entries.count(next)) ++next;
        const MSIHANDLE h = next++;
        entries.emplace(h, std::move(entry));
        return h;
    }
    template <typename T>
    T* Find(MSIHANDLE h) {
        // Null covers both an unknown handle and one of another kind. Map entries do not move, so
        // the pointer survives a later Add.
        const auto it = entries.find(h);
        return it == entries.end() ? nullptr : std::get_if<T>(&it->second);
    }
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

// Hands text to a caller's buffer; size comes in as the buffer's bytes and goes out as the text's
// length without the NUL. For a text of 5 bytes, a buffer of 6 gets it whole, while one of 5 gets
// 4 bytes, a NUL and ERROR_MORE_DATA. A caller that retries must therefore allocate the returned
// size plus one.
UINT CopyOut(const std::string& text, LPSTR buffer, DWORD* size) {
    if (!size) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    const DWORD length = static_cast<DWORD>(text.size());
    if (!buffer) {
        // Read before size is overwritten: with no buffer, a nonzero size gives ERROR_MORE_DATA
        // and a zero size gives ERROR_SUCCESS. Both report the length.
        const bool asked = *size != 0;
        *size = length;
        return asked ? static_cast<UINT>(ERROR_MORE_DATA) : ERROR_SUCCESS;
    }
    if (*size > length) {
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
        *size = length;
        return ERROR_SUCCESS;
    }
    // A buffer of 0 bytes has no room even for the NUL, so nothing is written to it.
    if (*size > 0) {
        std::memcpy(buffer, text.data(), *size - 1);
        buffer[*size - 1] = '\0';
    }
    *size = length;
    return static_cast<UINT>(ERROR_MORE_DATA);
}

Session* SessionOf(HandleTable& t, MSIHANDLE install) {
    auto* entry = t.Find<InstallEntry>(install);
    return entry ? entry->session.get() : nullptr;
}

}  // namespace

MSIHANDLE OpenInstallation(const SessionOptions& options) {
    // Opened before the lock is taken, so a slow or failing open neither holds up other handle
    // calls nor leaves an entry behind.
    std::shared_ptr<Session> session = Session::Open(options);
    if (!session) return 0;
    auto& t = Table();
    std::lock_guard guard(t.lock);
    const MSIHANDLE h = t.Add(InstallEntry{std::move(session)});
    // The pin makes MsiCloseHandle and MsiCloseAllHandles pass this handle by; only
    // CloseInstallation removes it.
    t.pinned[h] = true;
    return h;
}

// The lock is released on return, so the pointer is good only until CloseInstallation is called
// for this handle.
Session* InstallationSession(MSIHANDLE install) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    return SessionOf(t, install);
}

void CloseInstallation(MSIHANDLE install) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto* entry = t.Find<InstallEntry>(install);
    // Erasing the pin also tests for it, so a second close of the same handle, or one of a handle
    // that is no installation, does nothing.
    if (!entry || !t.pinned.erase(install)) return;
    // Used only for comparison: the session itself may be destroyed inside the loop, when its last
    // entry is erased.
    const Session* session = entry->session.get();
    // The database and view handles a custom action left open go with their installation.
    for (auto it = t.entries.begin(); it != t.entries.end();) {
        // Stays null for a record, which belongs to no session. An open installation never has a
        // null session, so records are left in the table.
        const Session* of = nullptr;
        if (const auto* i = std::get_if<InstallEntry>(&it->second)) of = i->session.get();
        if (const auto* d = std::get_if<DatabaseEntry>(&it->second)) of = d->session.get();
        if (const auto* v = std::get_if<ViewEntry>(&it->second)) of = v->session.get();
        it = of == session ? t.entries.erase(it) : std::next(it);
    }
}

}  // namespace qy::msi

using namespace qy::msi;

extern "C" {

UINT MsiCloseHandle(MSIHANDLE handle) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    // Closing zero or a pinned installation reports success but changes nothing, so a custom
    // action that closes its own install handle does no harm to the runner.
    if (handle == 0 || t.pinned.count(handle)) return ERROR_SUCCESS;
    return t.entries.erase(handle) ? ERROR_SUCCESS : static_cast<UINT>(ERROR_INVALID_HANDLE);
}

// Returns how many handles were closed. Pinned installations are neither closed nor counted, but
// records, views and databases of every session go.
UINT MsiCloseAllHandles() {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    UINT closed = 0;
    for (auto it = t.entries.begin(); it != t.entries.end();) {
        if (t.pinned.count(it->first)) {
            ++it;
        } else {
            it = t.entries.erase(it);
            ++closed;
        }
    }
    return closed;
}

UINT MsiGetProperty(MSIHANDLE install, LPCSTR name, LPSTR value, DWORD* size) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    if (!s) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    if (!name) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    return CopyOut(s->Property(name), value, size);
}

UINT MsiSetProperty(MSIHANDLE install, LPCSTR name, LPCSTR value) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    if (!s) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    if (!name || !*name) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    // Deferred actions may read properties but not set them.
    if (s->deferred()) return ERROR_FUNCTION_FAILED;
    // A null value is stored as an empty string.
    s->SetProperty(name, value ? value : "");
    return ERROR_SUCCESS;
}

// An unknown handle answers FALSE, just like a mode that is off, so a caller cannot tell the two
// apart.
BOOL MsiGetMode(MSIHANDLE install, int runMode) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    if (!s) return FALSE;
    switch (runMode) {
        case MSIRUNMODE_MAINTENANCE: return s->maintenance() ? TRUE : FALSE;
        case MSIRUNMODE_SCHEDULED: return s->deferred() ? TRUE : FALSE;
        case MSIRUNMODE_COMMIT:
        // Commit and rollback share one line because the session's script mode is compared with
        // whichever of them was asked for.
        case MSIRUNMODE_ROLLBACK: return s->scriptMode() == runMode ? TRUE : FALSE;
        default: return FALSE;
    }
}

// Adds a new handle on each call, even for the same installation, and each has to be closed
// separately.
MSIHANDLE MsiGetActiveDatabase(MSIHANDLE install) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto* entry = t.Find<InstallEntry>(install);
    if (!entry || !entry->session->database()) return 0;
    return t.Add(DatabaseEntry{entry->session});
}

UINT MsiDatabaseOpenView(MSIHANDLE database, LPCSTR query, MSIHANDLE* view) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto* db = t.Find<DatabaseEntry>(database);
    if (!db) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    if (!query || !view) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    std::unique_ptr<View> opened;
    // The database pointer needs no check here, because MsiGetActiveDatabase gives out a handle
    // only for a session that has one. On failure the caller's view handle is left untouched.
    const UINT rc = db->session->database()->OpenView(query, opened);
    if (rc != ERROR_SUCCESS) return rc;
    *view = t.Add(ViewEntry{db->session, std::move(opened)});
    return ERROR_SUCCESS;
}

UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE params) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto* v = t.Find<ViewEntry>(view);
    if (!v) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    // Zero means a query without parameters; a nonzero handle must be a record, or the call is
    // refused before the view runs.
    const Record* record = params ? t.Find<Record>(params) : nullptr;
    if (params && !record) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    return v->view->Execute(record);
}

UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto* v = t.Find<ViewEntry>(view);
    if (!v) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    if (!record) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    // The row is fetched into a local first, so a handle is made only when there is a row. Each
    // fetched row is a new handle that the caller has to close.
    Record row(0);
    const UINT rc = v->view->Fetch(row);
    if (rc != ERROR_SUCCESS) return rc;
    *record = t.Add(std::move(row));
    return ERROR_SUCCESS;
}

UINT MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto* v = t.Find<ViewEntry>(view);
    const Record* r = t.Find<Record>(record);
    // Both handles are checked before the mode, so a bad handle is reported even when the mode is
    // unsupported too.
    if (!v || !r) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    switch (mode) {
        case MSIMODIFY_INSERT_TEMPORARY: return v->view->InsertTemporary(*r);
        case MSIMODIFY_DELETE: return v->view->Delete(*r);
        default: return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    }
}

UINT MsiViewClose(MSIHANDLE view) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto* v = t.Find<ViewEntry>(view);
    if (!v) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    // Closes the view but keeps its handle in the table; MsiCloseHandle is still needed to remove
    // the entry.
    v->view->Close();
    return ERROR_SUCCESS;
}

MSIHANDLE MsiCreateRecord(UINT fields) {
    if (fields > 65535) return 0;
    auto& t = Table();
    std::lock_guard guard(t.lock);
    return t.Add(Record(fields));
}

UINT MsiRecordGetFieldCount(MSIHANDLE record) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    const Record* r = t.Find<Record>(record);
    // An unknown handle gives -1 as an unsigned number, which is far above the 65535 fields a
    // created record can have.
    return r ? r->count() : static_cast<UINT>(-1);
}

UINT MsiRecordSetString(MSIHANDLE record, UINT field, LPCSTR value) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Record* r = t.Find<Record>(record);
    if (!r) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    // Field 0 exists besides the counted ones: a record of 3 fields takes indexes 0 to 3 and
    // refuses 4.
    if (field > r->count()) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    // Null and "" both make the field null, so an empty string cannot be told from a missing one
    // afterwards.
    if (value && *value) {
        r->fields[field] = std::string(value);
    } else {
        r->fields[field] = std::monostate{};
    }
    return ERROR_SUCCESS;
}

UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, int value) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Record* r = t.Find<Record>(record);
    if (!r) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    if (field > r->count()) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    // This number is reserved to mean null; MsiRecordGetInteger returns the same number for a
    // field that holds no integer.
    if (value == MSI_NULL_INTEGER) {
        r->fields[field] = std::monostate{};
    } else {
        r->fields[field] = value;
    }
    return ERROR_SUCCESS;
}

UINT MsiRecordGetString(MSIHANDLE record, UINT field, LPSTR value, DWORD* size) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    const Record* r = t.Find<Record>(record);
    if (!r) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    return CopyOut(r->Text(field), value, size);
}

int MsiRecordGetInteger(MSIHANDLE record, UINT field) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    const Record* r = t.Find<Record>(record);
    if (!r) return MSI_NULL_INTEGER;
    return r->Number(field).value_or(MSI_NULL_INTEGER);
}

BOOL MsiRecordIsNull(MSIHANDLE record, UINT field) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    const Record* r = t.Find<Record>(record);
    // An unknown handle counts as null. The condition covers the whole "or", not just its second
    // half.
    return !r || r->IsNull(field) ? TRUE : FALSE;
}

UINT MsiRecordClearData(MSIHANDLE record) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Record* r = t.Find<Record>(record);
    if (!r) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    // Clears field 0 along with the rest; the number of fields stays as it was.
    for (Field& f : r->fields) f = std::monostate{};
    return ERROR_SUCCESS;
}

UINT MsiFormatRecord(MSIHANDLE install, MSIHANDLE record, LPSTR result, DWORD* size) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    const Record* r = t.Find<Record>(record);
    if (!s || !r) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    return CopyOut(s->Format(*r), result, size);
}

int MsiProcessMessage(MSIHANDLE install, UINT messageType, MSIHANDLE record) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    const Record* r = t.Find<Record>(record);
    // Only the top byte names the message kind, so flags in the lower 24 bits do not matter. Any
    // kind but INFO returns 0 and is not logged.
    if (!s || !r || (messageType & 0xFF000000u) != INSTALLMESSAGE_INFO) return 0;
    s->Log(s->Format(*r));
    return 1;
}

UINT MsiGetFeatureState(MSIHANDLE install, LPCSTR feature, INSTALLSTATE* installed, INSTALLSTATE* action) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    if (!s) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    // The session writes through both pointers, so neither may be null, even if the caller wants
    // just one of the states.
    if (!feature || !installed || !action) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    return s->FeatureState(feature, *installed, *action);
}

UINT MsiSetFeatureState(MSIHANDLE install, LPCSTR feature, INSTALLSTATE state) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    if (!s) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    if (!feature) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    // The state is passed on unchecked; the session decides whether it is acceptable, and its code
    // goes back to the caller.
    return s->SetFeatureAction(feature, state);
}

UINT MsiGetComponentState(MSIHANDLE install, LPCSTR component, INSTALLSTATE* installed, INSTALLSTATE* action) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    if (!s) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    if (!component || !installed || !action) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    return s->ComponentState(component, *installed, *action);
}

UINT MsiSetComponentState(MSIHANDLE install, LPCSTR component, INSTALLSTATE state) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    if (!s) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    if (!component) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    return s->SetComponentAction(component, state);
}

UINT MsiGetTargetPath(MSIHANDLE install, LPCSTR folder, LPSTR path, DWORD* size) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    Session* s = SessionOf(t, install);
    if (!s) return static_cast<UINT>(ERROR_INVALID_HANDLE);
    if (!folder) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    const auto target = s->TargetPath(folder);
    // A folder the session cannot resolve is reported apart from a bad handle or a null name.
    if (!target) return ERROR_DIRECTORY;
    return CopyOut(*target, path, size);
}

// Works from the registry alone, without a handle, so it takes no lock. An unknown product is
// reported before an unknown attribute; both accepted attributes give the registered name.
UINT MsiGetProductInfo(LPCSTR product, LPCSTR attribute, LPSTR value, DWORD* size) {
    if (!product || !attribute) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    const auto name = machine::ProductName(product);
    if (!name) return ERROR_UNKNOWN_PRODUCT;
    if (std::strcmp(attribute, "InstalledProductName") != 0 && std::strcmp(attribute, "ProductName") != 0)
        return ERROR_UNKNOWN_PROPERTY;
    return CopyOut(*name, value, size);
}

// Callers count index up from 0 until ERROR_NO_MORE_ITEMS. The list is read afresh on each call,
// so removing a client between calls shifts the later ones down, and one may be skipped.
UINT MsiEnumClients(LPCSTR componentId, DWORD index, LPSTR product) {
    if (!componentId || !product) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    const auto clients = machine::Clients(componentId);
    if (clients.empty()) return ERROR_UNKNOWN_COMPONENT;
    if (index >= clients.size()) return static_cast<UINT>(ERROR_NO_MORE_ITEMS);
    // The caller passes no buffer size, so its buffer must hold 39 bytes: up to 38 characters and
    // the NUL.
    DWORD size = 39;
    return CopyOut(clients[index], product, &size);
}

}  // extern "C"
