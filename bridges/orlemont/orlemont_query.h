#pragma once
// A query into a host text table: the recordset's rows and fields, each field's value as text in its
// 256-byte cell (at most 255 bytes, so every cell ends with a zero; a null value as "NULL"). The database
// stays open. The caller has checked the connection and holds the library's lock.
#include <cstdint>

#include "bridges/orlemont/orlemont_errors.h"
#include "framework/configload/configdb/imanager.h"
#include "platform/graphlonrt/graphlon_runtime.h"

namespace qy::orlemont {

std::int32_t RunQuery(const IManager& manager, const char* sql, std::int32_t* rows, std::int32_t* columns, GnHandle table,
                      const ErrorOutputs& errors);

}  // namespace qy::orlemont
