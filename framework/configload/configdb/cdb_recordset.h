#pragma once
// CdbRecordset: the reader of a recordset that IManager::OpenRecordset hands out, over the DAO recordset
// contract (platform/com/dao_recordset.h). Every failure of the recordset throws CdbException with the
// HRESULT (a DAO error number in its low word for the recordset's own failures) and a description.
// One thread at a time; the recordset is released when the reader is destroyed.
#include <stdexcept>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dao_recordset.h"

class CdbException : public std::runtime_error {
public:
    explicit CdbException(HRESULT hr);
    HRESULT Error() const { return hr_; }
    // The DAO error number (the low word of the HRESULT).
    WORD Number() const { return LOWORD(static_cast<DWORD>(hr_)); }
    std::string Description() const { return what(); }

private:
    HRESULT hr_;
};

class CdbRecordset {
public:
    CdbRecordset() = default;
    explicit CdbRecordset(qy::ComPtr<IDaoRecordset> recordset) : recordset_(std::move(recordset)) {}

    // Takes the object OpenRecordset returned, asks it for the DAO recordset interface and keeps that;
    // the returned object's own reference stays with the caller. False, holding nothing, when the object
    // is missing or lacks the interface (no recordset).
    bool Attach(const qy::ComPtr<IDispatch>& returned);
    bool IsOpen() const { return static_cast<bool>(recordset_); }

    void MoveFirst();
    void MoveNext();
    void MoveLast();
    BOOL GetEOF();
    LONG GetRecordCount();
    SHORT GetFieldCount();
    // The value of field index (from 0) of the current row.
    qy::ComVariant GetField(LONG index);
    // Up to count rows from the current one: VT_ARRAY | VT_VARIANT indexed (field, row).
    qy::ComVariant GetRows(LONG count);
    // Closes and releases the recordset; a reader holding none does nothing.
    void Close();

private:
    IDaoRecordset& Open();  // throws CdbException when nothing is held

    qy::ComPtr<IDaoRecordset> recordset_;
};
