/*
 * Turns a query's result into one in-memory array and picks counts and texts out of it. The two
 * readers check the array's shape themselves, so a caller can loop up to RowCount without testing
 * what FetchRows gave it.
 */
#include "config/framework/query_rows.h"

#include "framework/configload/configdb/cdb_recordset.h"

namespace qy::cfg {

std::optional<ComVariant> FetchRows(const IManager& manager, const std::string& sql) {
    CdbRecordset recordset;
    if (!recordset.Attach(manager.OpenRecordset(sql, kSnapshotRecordset))) return std::nullopt;
    recordset.MoveFirst();
    LONG count = 0;
    while (!recordset.GetEOF()) {
        recordset.MoveNext();
        ++count;
    }
    // The walk ended past the last row and GetRows reads from the current one; an empty recordset
    // has no row to go back to.
    if (count > 0) recordset.MoveFirst();
    ComVariant rows = recordset.GetRows(count);
    recordset.Close();
    return rows;
}

LONG RowCount(const VARIANT& rows) {
    if (rows.vt != (VT_ARRAY | VT_VARIANT) || rows.parray == nullptr || SafeArrayGetDim(rows.parray) != 2) return 0;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(rows.parray, 2, &lower)) || FAILED(SafeArrayGetUBound(rows.parray, 2, &upper))) {
        return 0;
    }
    // Both bounds are inclusive: 0 to 2 is 3 rows, while 0 to -1 is none.
    return upper >= lower ? upper - lower + 1 : 0;
}

std::string FieldText(const VARIANT& rows, LONG field, LONG row) {
    // Also turns away an array of another shape, for which RowCount is 0.
    if (RowCount(rows) <= row) return std::string();
    const LONG indices[] = {field, row};
    ComVariant value;
    if (FAILED(SafeArrayGetElement(rows.parray, indices, value.Receive())) || value.vt() != VT_BSTR) {
        return std::string();
    }
    return BstrToUtf8(value.get().bstrVal);
}

}  // namespace qy::cfg
