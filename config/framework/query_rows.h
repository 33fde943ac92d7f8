#pragma once
// Reading a query's rows the way the configuration libraries do: IManager::OpenRecordset with a snapshot,
// the DAO recordset interface of what it returns, the rows counted by walking them and fetched in one
// GetRows as a two-dimensional array (field, row). Throws what the database or the recordset throws.
#include <optional>
#include <string>

#include "framework/configload/configdb/imanager.h"
#include "platform/com/dispatch.h"

namespace qy::cfg {

inline constexpr SHORT kSnapshotRecordset = 4;

// The rows as VT_ARRAY | VT_VARIANT (field, row); nullopt when the database hands out no recordset.
std::optional<ComVariant> FetchRows(const IManager& manager, const std::string& sql);

// The number of rows of such an array (0 for anything else).
LONG RowCount(const VARIANT& rows);

// Field of a row as text; empty when the element is missing or not text.
std::string FieldText(const VARIANT& rows, LONG field, LONG row);

}  // namespace qy::cfg
