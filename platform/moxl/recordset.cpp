/*
 * Lets a caller walk an in-memory query result through two faces: dispatch members registered in
 * the constructor, and the IDaoRecordset methods at the end. Both lead to the same inner
 * operations, which take the mutex, check that the recordset is open and throw MoxlError on
 * failure. Raising wraps them for dispatch callers and Answering turns the outcome into an HRESULT
 * for vtable callers. The shared cursor, position_, runs from 0 to the row count, where the row
 * count itself means the end.
 */
#include "platform/moxl/recordset.h"

#include "platform/moxl/automation_errors.h"
#include "platform/moxl/variant_codec.h"

namespace qy::moxl {

namespace {

[[noreturn]] void NoCurrentRecord() { throw MoxlError(kNoCurrentRecord, "No current record."); }

// The dispatch base answers an exception-free member with S_OK, so an out-pointer check stays with the
// vtable methods.
template <typename T>
HRESULT Out(T* out, T value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

// Fills a caller's VARIANT with what produce makes, and only when it succeeds.
template <typename F>
HRESULT HandOut(VARIANT* out, F produce) {
    // Refused before produce runs, so a null pointer has no side effect such as moving the cursor.
    if (out == nullptr) return E_POINTER;
    ComVariant made;
    const HRESULT hr = Answering([&] { made = produce(); });
    // Detach passes ownership to the caller, who must clear the VARIANT. What *out held before is
    // overwritten without being cleared, and on failure it is left as it was.
    if (SUCCEEDED(hr)) *out = made.Detach();
    return hr;
}

}  // namespace

Recordset* Recordset::Create(QueryResult result) { return new Recordset(std::move(result)); }

Recordset::Recordset(QueryResult result) : DispatchObject("QYMOXL.Recordset"), result_(std::move(result)) {
    using namespace recordset_dispid;
    // The lambdas can hold a bare this because they are kept in the object's own dispatch base.
    AddMethod(kMoveFirst, "MoveFirst", [this] { Raising([this] { First(); }); });
    AddMethod(kMoveNext, "MoveNext", [this] { Raising([this] { Next(); }); });
    AddMethod(kMoveLast, "MoveLast", [this] { Raising([this] { Last(); }); });
    AddPropertyGet(kEOF, "EOF", [this] { return Raising([this] { return AtEnd(); }); });
    AddPropertyGet(kRecordCount, "RecordCount", [this] { return Raising([this] { return RowCount(); }); });
    AddPropertyGet(kFieldCount, "FieldCount", [this] { return Raising([this] { return FieldCount(); }); });
    AddPropertyGet(kFieldValue, "FieldValue", [this](LONG index) { return Raising([&] { return Field(index); }); });
    AddMethod(kGetRows, "GetRows", [this](LONG count) { return Raising([&] { return Rows(count); }); });
    AddMethod(kClose, "Close", [this] { Raising([this] { CloseRows(); }); });
}

void* Recordset::QueryExtraInterface(REFIID riid) {
    // The cast to the interface comes before the conversion to void*, since that base may lie at a
    // different address from the object itself.
    return riid == IID_IDaoRecordset ? static_cast<IDaoRecordset*>(this) : nullptr;
}

// The caller must already hold mutex_, or a Close on another thread could come between this check
// and the use of the rows.
void Recordset::CheckOpen() const {
    if (closed_) throw MoxlError(kRecordsetClosed, "Object invalid or no longer set.");
}

void Recordset::First() {
    std::lock_guard hold(mutex_);
    CheckOpen();
    // With no rows this is also the end position, so moving first in an empty recordset succeeds
    // and EOF stays true.
    position_ = 0;
}

void Recordset::Next() {
    std::lock_guard hold(mutex_);
    CheckOpen();
    // Stepping off the last row is allowed, stepping on from the end is not: with 3 rows the
    // cursor goes 0, 1, 2, 3 and the next call throws.
    if (position_ >= result_.rows.size()) NoCurrentRecord();
    ++position_;
}

void Recordset::Last() {
    std::lock_guard hold(mutex_);
    CheckOpen();
    // Without the test, size() - 1 would wrap round to a huge position when there are no rows.
    if (!result_.rows.empty()) position_ = result_.rows.size() - 1;
}

LONG Recordset::RowCount() {
    std::lock_guard hold(mutex_);
    CheckOpen();
    // The full count, wherever the cursor stands, as all rows were read before the recordset was
    // made.
    return static_cast<LONG>(result_.rows.size());
}

SHORT Recordset::FieldCount() {
    std::lock_guard hold(mutex_);
    CheckOpen();
    return static_cast<SHORT>(result_.columns.size());
}

bool Recordset::AtEnd() {
    std::lock_guard hold(mutex_);
    CheckOpen();
    return position_ >= result_.rows.size();
}

ComVariant Recordset::Field(LONG index) {
    std::lock_guard hold(mutex_);
    CheckOpen();
    // Tested before the index, so at the end even a bad index reports the missing record.
    if (position_ >= result_.rows.size()) NoCurrentRecord();
    if (index < 0 || static_cast<std::size_t>(index) >= result_.columns.size()) {
        throw MoxlError(kItemNotFound, "Item not found in this collection.");
    }
    const auto field = static_cast<std::size_t>(index);
    // The column's kind goes along with the stored value, so the conversion can depend on both.
    return ToVariant(result_.rows[position_][field], result_.columns[field].kind);
}

ComVariant Recordset::Rows(LONG count) {
    std::lock_guard hold(mutex_);
    CheckOpen();
    if (count < 0) throw MoxlError(E_INVALIDARG, "The row count must not be negative.");
    // With 10 rows, the cursor at 7 and a count of 5, available and taken are both 3 and the
    // cursor ends at 10. At the end both are 0, which gives an array without rows rather than an
    // error.
    const std::size_t available = result_.rows.size() - std::min(position_, result_.rows.size());
    const std::size_t taken = std::min(available, static_cast<std::size_t>(count));
    const std::size_t fields = result_.columns.size();

    // Bounds leftmost first: the field varies fastest, as a reader indexing (field, row) expects.
    const SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(fields), 0}, {static_cast<ULONG>(taken), 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (array == nullptr) throw MoxlError(E_OUTOFMEMORY, "Out of memory for the rows.");
    // The variant takes over the array before the loop, so the array has an owner if a conversion
    // or a put throws.
    ComVariant rows;
    rows.get().vt = VT_ARRAY | VT_VARIANT;
    rows.get().parray = array;
    for (std::size_t row = 0; row < taken; ++row) {
        for (std::size_t field = 0; field < fields; ++field) {
            ComVariant value = ToVariant(result_.rows[position_ + row][field], result_.columns[field].kind);
            // Same order as the bounds: field first, then row.
            const LONG indices[2] = {static_cast<LONG>(field), static_cast<LONG>(row)};
            // SafeArrayPutElement stores a copy, so value still owns its own contents and releases
            // them on each pass.
            const HRESULT hr = SafeArrayPutElement(array, indices, &value.get());
            if (FAILED(hr)) throw MoxlError(hr, "Cannot fill the rows.");
        }
    }
    // Moved only once the array is full, so a failure part-way leaves the cursor where it was.
    position_ += taken;
    return rows;
}

void Recordset::CloseRows() {
    std::lock_guard hold(mutex_);
    // A second Close therefore throws kRecordsetClosed.
    CheckOpen();
    closed_ = true;
    // Frees the rows now, although callers may still hold references to the object.
    result_ = QueryResult{};
    position_ = 0;
}

HRESULT Recordset::MoveFirst() {
    return Answering([this] { First(); });
}

HRESULT Recordset::MoveNext() {
    return Answering([this] { Next(); });
}

HRESULT Recordset::MoveLast() {
    return Answering([this] { Last(); });
}

HRESULT Recordset::get_EOF(VARIANT_BOOL* eof) {
    bool atEnd = false;
    const HRESULT hr = Answering([&] { atEnd = AtEnd(); });
    // VARIANT_TRUE is -1, not 1, so the bool is translated rather than cast. A closed recordset is
    // reported ahead of a null pointer, because Out runs last.
    return FAILED(hr) ? hr : Out<VARIANT_BOOL>(eof, atEnd ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT Recordset::get_RecordCount(LONG* count) {
    LONG rows = 0;
    const HRESULT hr = Answering([&] { rows = RowCount(); });
    return FAILED(hr) ? hr : Out(count, rows);
}

HRESULT Recordset::get_FieldCount(SHORT* count) {
    SHORT fields = 0;
    const HRESULT hr = Answering([&] { fields = FieldCount(); });
    return FAILED(hr) ? hr : Out(count, fields);
}

HRESULT Recordset::GetFieldValue(LONG index, VARIANT* value) {
    return HandOut(value, [&] { return Field(index); });
}

HRESULT Recordset::GetRows(LONG count, VARIANT* rows) {
    // A null pointer returns E_POINTER before Rows runs, so no rows are skipped.
    return HandOut(rows, [&] { return Rows(count); });
}

HRESULT Recordset::Close() {
    return Answering([this] { CloseRows(); });
}

}  // namespace qy::moxl
