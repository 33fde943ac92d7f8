#pragma once
// The DAO recordset contract that readers of the configuration database use: the object that
// IManager::OpenRecordset hands out answers QueryInterface for this interface id, and readers walk it
// through these methods (the class-library wrapper CdbRecordset sits on top of them).
//
// Failures are HRESULTs; those of the recordset itself carry the DAO error number in the low word
// (0x800A0000 | number): 3021 "No current record." when a value is read or a move made past either end,
// 3265 "Item not found in this collection." for a field index out of range, 3420 "Object invalid or no
// longer set." after Close. Every method may be called from any thread, one call at a time.
#include "platform/com/dispatch.h"

// {00000031-0000-0010-8000-00AA006D2EA4}
inline constexpr IID IID_IDaoRecordset{0x00000031, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

struct IDaoRecordset : IDispatch {
    // Moves to the first row. On an empty recordset it does nothing and EOF stays true.
    virtual HRESULT MoveFirst() = 0;
    // Moves to the next row; past the last one EOF becomes true. 3021 when EOF is true already.
    virtual HRESULT MoveNext() = 0;
    // Moves to the last row. On an empty recordset it does nothing.
    virtual HRESULT MoveLast() = 0;
    // VARIANT_TRUE when no row is current (past the last row, or no rows at all).
    virtual HRESULT get_EOF(VARIANT_BOOL* eof) = 0;
    // The number of rows (all rows are read when the recordset is opened).
    virtual HRESULT get_RecordCount(LONG* count) = 0;
    // The number of fields of each row.
    virtual HRESULT get_FieldCount(SHORT* count) = 0;
    // The value of field index (from 0) of the current row, as a VARIANT the caller clears.
    virtual HRESULT GetFieldValue(LONG index, VARIANT* value) = 0;
    // Up to count rows from the current one, as VT_ARRAY | VT_VARIANT with two dimensions, both from 0:
    // (field, row). The current row moves past the rows returned. A recordset at its end gives an array of
    // no rows. E_INVALIDARG for a negative count.
    virtual HRESULT GetRows(LONG count, VARIANT* rows) = 0;
    // Lets the rows go; every later call but Close answers 3420.
    virtual HRESULT Close() = 0;

protected:
    ~IDaoRecordset() = default;
};
