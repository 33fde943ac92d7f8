/*
 * Turns a SQL text into a filled host table and supplies what a bridge needs beforehand: COM on
 * the calling thread, the active database path and the four attached dispatch objects. RunQuery
 * passes the statement to WriteQueryTable, which opens a snapshot, learns its size, sizes the
 * table and copies it field by field through CellText. Outcomes travel back as a QueryTable value
 * and failures as exceptions; RunQuery reduces both to 1 or 0 with error outputs.
 */
#include "bridges/orlemont/orlemont_query.h"

#include <string>
#include <utility>

#include "bridges/hostforms/host_forms.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "platform/com/dispatch_driver.h"
#include "platform/win32/registry.h"

namespace qy::orlemont {
namespace {

constexpr const char* kProductKey = "SOFTWARE\\Tarvex\\QY-Servers";
constexpr const char* kActiveDatabaseValue = "Active MOXL";
constexpr SHORT kSnapshot = 4;
constexpr std::size_t kOrlemontCellText = 255;

// Null is tested before the conversion so that it comes out as a word. A value that cannot be read
// as text raises, so one such field ends the whole query instead of leaving a blank cell.
std::string CellText(const qy::ComVariant& value) {
    if (value.vt() == VT_NULL) return "NULL";
    std::string text;
    const HRESULT hr = DispatchArg<std::string>::Read(value.get(), text);
    if (FAILED(hr)) throw qy::OleException(hr);
    return text;
}

// For use while another exception is being handled: whatever Close raises is dropped, so the first
// failure is the one rethrown.
void CloseQuietly(CdbRecordset& recordset) {
    try {
        recordset.Close();
    } catch (...) {
    }
}

class ThreadCom {
public:
    // The && keeps CoInitializeEx from running on a thread that has COM, so initialised_ is true
    // only where this object owes a CoUninitialize.
    explicit ThreadCom(DWORD model) : initialised_(!IsComInitializedOnThisThread() && SUCCEEDED(CoInitializeEx(nullptr, model))) {}
    ~ThreadCom() {
        if (initialised_) CoUninitialize();
    }
    // A copy would carry initialised_ along and uninitialise the thread twice.
    ThreadCom(const ThreadCom&) = delete;
    ThreadCom& operator=(const ThreadCom&) = delete;

private:
    bool initialised_;
};

}  // namespace

bool ReadActiveDatabasePath(std::string& path) {
    return RegGetString(HKEY_LOCAL_MACHINE, kProductKey, kActiveDatabaseValue, path) == ERROR_SUCCESS;
}

void EnsureThreadCom(DWORD model) { thread_local ThreadCom com(model); }

bool AttachServerObjects(IManager& manager, IVEXAServers& servers, IVEXADevices& devices, IVEXAItems& items) {
    // The pair type is spelled out because the four objects differ in class and must meet as
    // DispatchDriver pointers.
    for (auto [object, progId] : {std::pair<qy::DispatchDriver*, const char*>{&manager, "QYMOXL.IManager"},
                                  {&servers, "QYMOXL.IVEXAServers"},
                                  {&devices, "QYMOXL.IVEXADevices"},
                                  {&items, "QYMOXL.IVEXAItems"}}) {
        // IsBound comes first, so a call repeated after a failure tries only the objects still
        // unbound.
        if (!object->IsBound() && !object->AttachDispatchByProgID(progId)) return false;
    }
    return true;
}

QueryTable WriteQueryTable(const IManager& manager, const char* sql, std::int32_t* rows, std::int32_t* columns,
                           GnHandle table, std::size_t cellLimit) {
    CdbRecordset recordset;
    try {
        if (table == nullptr) throw qy::OleException(E_POINTER);
        if (!recordset.Attach(manager.OpenRecordset(Required(sql), kSnapshot))) return QueryTable::NoRecordset;
        recordset.MoveLast();
        // The loop below reads from the current record, so the cursor has to be back at the first
        // one after MoveLast.
        recordset.MoveFirst();
        const LONG count = recordset.GetRecordCount();
        const SHORT fields = recordset.GetFieldCount();
        // Stored before the table is sized, so the caller gets both counts even when the result is
        // Refused.
        if (rows != nullptr) *rows = count;
        if (columns != nullptr) *columns = fields;
        bridges::HostTextTableWriter writer(table);
        if (!writer.Open(count, fields)) {
            recordset.Close();
            return QueryTable::Refused;
        }
        for (LONG row = 0; row < count; ++row) {
            for (SHORT field = 0; field < fields; ++field) {
                writer.SetCell(row, field, CellText(recordset.GetField(field)), cellLimit);
            }
            // Keeps the cursor in step with row. With 3 records of 2 fields, cells (0,0) and (0,1)
            // are written, the cursor moves, and so on for six cells.
            recordset.MoveNext();
        }
        recordset.Close();
        return QueryTable::Written;
    } catch (...) {
        CloseQuietly(recordset);
        throw;
    }
}

std::int32_t RunQuery(const IManager& manager, const char* sql, std::int32_t* rows, std::int32_t* columns, GnHandle table,
                      const ErrorOutputs& errors) {
    try {
        switch (WriteQueryTable(manager, sql, rows, columns, table, kOrlemontCellText)) {
            case QueryTable::Written: return 1;
            case QueryTable::NoRecordset: errors.ReportCode(kNoRecordset); return 0;
            case QueryTable::Refused: errors.ReportCode(kTableRefused); return 0;
        }
        return 0;
    } catch (...) {
        // Called inside the handler, while the exception is still the current one.
        return ReportCurrentFailure(errors);
    }
}

}  // namespace qy::orlemont
