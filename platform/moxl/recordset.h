#pragma once
// The recordset that IManager::OpenRecordset hands out: the rows of one query, read when it ran, walked
// through the DAO recordset contract (platform/com/dao_recordset.h) or late-bound through IDispatch with
// the DISPIDs below. Its own lock guards the position, so calls may come from any thread.
#include <mutex>

#include "platform/com/dao_recordset.h"
#include "platform/com/dispatch_object.h"
#include "platform/moxl/query_result.h"

namespace qy::moxl {

// DISPIDs of the late-bound members (this store's own numbering).
namespace recordset_dispid {
inline constexpr DISPID kMoveFirst = 1;
inline constexpr DISPID kMoveNext = 2;
inline constexpr DISPID kMoveLast = 3;
inline constexpr DISPID kEOF = 4;          // get, BOOL
inline constexpr DISPID kRecordCount = 5;  // get, long
inline constexpr DISPID kFieldCount = 6;   // get, short
inline constexpr DISPID kFieldValue = 7;   // get (index: long), VARIANT
inline constexpr DISPID kGetRows = 8;      // method (count: long), VARIANT
inline constexpr DISPID kClose = 9;
}  // namespace recordset_dispid

class Recordset : public DispatchObject<IDaoRecordset> {
public:
    // A new recordset positioned on the first row (at EOF when there is none); the caller owns the one
    // reference it starts with.
    static Recordset* Create(QueryResult result);

    HRESULT MoveFirst() override;
    HRESULT MoveNext() override;
    HRESULT MoveLast() override;
    HRESULT get_EOF(VARIANT_BOOL* eof) override;
    HRESULT get_RecordCount(LONG* count) override;
    HRESULT get_FieldCount(SHORT* count) override;
    HRESULT GetFieldValue(LONG index, VARIANT* value) override;
    HRESULT GetRows(LONG count, VARIANT* rows) override;
    HRESULT Close() override;

protected:
    void* QueryExtraInterface(REFIID riid) override;

private:
    explicit Recordset(QueryResult result);

    void CheckOpen() const;  // the callers hold mutex_
    void First();
    void Next();
    void Last();
    bool AtEnd();
    LONG RowCount();
    SHORT FieldCount();
    ComVariant Field(LONG index);
    ComVariant Rows(LONG count);
    void CloseRows();

    std::mutex mutex_;
    QueryResult result_;       // guarded by mutex_
    std::size_t position_ = 0; // guarded by mutex_; == rows.size() at EOF
    bool closed_ = false;      // guarded by mutex_
};

}  // namespace qy::moxl
