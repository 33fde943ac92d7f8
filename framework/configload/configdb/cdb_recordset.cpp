/*
 * Reads rows through a held DAO recordset and turns failed HRESULTs into CdbException. Attach
 * fills the reader; after that the moves and getters reach the interface through Open, which
 * throws when nothing is held, and hand the result to Check. Close lets go of the interface, so
 * later reads throw until a recordset is attached again.
 */
#include "framework/configload/configdb/cdb_recordset.h"

#include <cstdio>

namespace {

// The descriptions of the DAO errors a recordset reports; other failures are described by their number.
std::string Describe(HRESULT hr) {
    switch (static_cast<DWORD>(hr)) {
        case 0x800A0BCDu:
            return "No current record.";
        case 0x800A0CC1u:
            return "Item not found in this collection.";
        case 0x800A0D5Cu:
            return "Object invalid or no longer set.";
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "Recordset call failed: 0x%08X", static_cast<unsigned>(hr));
            return text;
        }
    }
}

// Success codes other than S_OK, such as S_FALSE, pass without a throw.
void Check(HRESULT hr) {
    if (FAILED(hr)) throw CdbException(hr);
}

}  // namespace

CdbException::CdbException(HRESULT hr) : std::runtime_error(Describe(hr)), hr_(hr) {}

bool CdbRecordset::Attach(const qy::ComPtr<IDispatch>& returned) {
    // Dropped before the checks, so a failed attach also loses the recordset held earlier.
    recordset_.Reset();
    if (!returned) return false;
    return SUCCEEDED(returned.QueryInterface(IID_IDaoRecordset, recordset_));
}

IDaoRecordset& CdbRecordset::Open() {
    // The low word 0x0D5C is 3420, the same number a closed recordset reports.
    if (!recordset_) throw CdbException(static_cast<HRESULT>(0x800A0D5Cu));
    return *recordset_.Get();
}

void CdbRecordset::MoveFirst() { Check(Open().MoveFirst()); }

void CdbRecordset::MoveNext() { Check(Open().MoveNext()); }

void CdbRecordset::MoveLast() { Check(Open().MoveLast()); }

BOOL CdbRecordset::GetEOF() {
    VARIANT_BOOL eof = VARIANT_TRUE;
    Check(Open().get_EOF(&eof));
    return eof != VARIANT_FALSE ? TRUE : FALSE;
}

LONG CdbRecordset::GetRecordCount() {
    LONG count = 0;
    Check(Open().get_RecordCount(&count));
    return count;
}

SHORT CdbRecordset::GetFieldCount() {
    SHORT count = 0;
    Check(Open().get_FieldCount(&count));
    return count;
}

qy::ComVariant CdbRecordset::GetField(LONG index) {
    qy::ComVariant value;
    Check(Open().GetFieldValue(index, value.Receive()));
    return value;
}

qy::ComVariant CdbRecordset::GetRows(LONG count) {
    qy::ComVariant rows;
    Check(Open().GetRows(count, rows.Receive()));
    return rows;
}

void CdbRecordset::Close() {
    if (!recordset_) return;
    const HRESULT hr = recordset_->Close();
    // Released before Check, so the reader is empty even when the recordset's Close fails.
    recordset_.Reset();
    Check(hr);
}
