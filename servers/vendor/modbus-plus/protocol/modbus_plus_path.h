#pragma once
// The routing path of a Modbus Plus device, its Devices address: "DM" (any case), one separator character,
// then one to five routes of 0 to 255 separated by dots. Pure function: thread-safe.
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::modbusplus {

// 0 with normalised := "DM" and five routes, each ".n", missing ones ".0" ("dm.20" gives "DM.20.0.0.0.0");
// 32912 for an empty text, 32913 when it does not start with "DM", 32914 for routes that cannot be read:
// none, more than five, one above 255, a sign, or anything after the last route. normalised is written
// only on success.
DWORD ParseModbusPlusPath(std::string_view text, std::string& normalised);

}  // namespace qy::modbusplus
