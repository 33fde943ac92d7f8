#include "bridges/orlemont/orlemont_query.h"

#include <string>

#include "bridges/hostforms/host_forms.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "platform/com/dispatch_driver.h"

namespace qy::orlemont {
namespace {

constexpr SHORT kSnapshot = 4;
constexpr std::size_t kCellText = 255;

std::string CellText(const qy::ComVariant& value) {
    if (value.vt() == VT_NULL) return "NULL";
    std::string text;
    const HRESULT hr = DispatchArg<std::string>::Read(value.get(), text);
    if (FAILED(hr)) throw qy::OleException(hr);
    return text;
}

void CloseQuietly(CdbRecordset& recordset) {
    try {
        recordset.Close();
    } catch (...) {
    }
}

}  // namespace

std::int32_t RunQuery(const IManager& manager, const char* sql, std::int32_t* rows, std::int32_t* columns, GnHandle table,
                      const ErrorOutputs& errors) {
    CdbRecordset recordset;
    try {
        if (table == nullptr) throw qy::OleException(E_POINTER);
        if (!recordset.Attach(manager.OpenRecordset(Required(sql), kSnapshot))) {
            errors.ReportCode(kNoRecordset);
            return 0;
        }
        recordset.MoveLast();
        recordset.MoveFirst();
        const LONG count = recordset.GetRecordCount();
        const SHORT fields = recordset.GetFieldCount();
        if (rows != nullptr) *rows = count;
        if (columns != nullptr) *columns = fields;
        bridges::HostTextTableWriter writer(table);
        if (!writer.Open(count, fields)) {
            recordset.Close();
            errors.ReportCode(kTableRefused);
            return 0;
        }
        for (LONG row = 0; row < count; ++row) {
            for (SHORT field = 0; field < fields; ++field) {
                writer.SetCell(row, field, CellText(recordset.GetField(field)), kCellText);
            }
            recordset.MoveNext();
        }
        recordset.Close();
        return 1;
    } catch (...) {
        CloseQuietly(recordset);
        return ReportCurrentFailure(errors);
    }
}

}  // namespace qy::orlemont
