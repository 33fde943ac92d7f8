#pragma once
// The string table of a configuration library: texts looked up by number. Each library's table starts from
// the framework's texts (FrameworkStrings) and adds its own (its server name as 400, tooltips from 1004,
// its dialogs' messages). Built when the library loads, read-only afterwards.
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/ui/string_table.h"
#include "platform/win32/types.h"

namespace qy::cfg {

// The numbers of the framework's own texts.
namespace string_id {
inline constexpr UINT kServerName = 400;
inline constexpr UINT kCategory = 401;               // "VEXA", the server row's category
inline constexpr UINT kRegisterFailed = 502;         // the message of RegisterServer's 502
inline constexpr UINT kDeviceListQuery = 1000;       // placeholder: the server's name
inline constexpr UINT kResourceTableQuery = 1001;    // placeholder: a table name
inline constexpr UINT kItemListQuery = 1002;         // placeholders: the server's name, the device
inline constexpr UINT kResourceListQuery = 1003;     // placeholders: a table name, the server's name
inline constexpr UINT kLaunchValue = 45004;          // the registry value holding the device server's path
}  // namespace string_id

// The library's table is the dialogs' own (tooltips and messages live in it too).
using StringTable = ui::StringTable;

// The framework's texts (the numbers above but 400, which is each library's own).
StringTable FrameworkStrings();

}  // namespace qy::cfg
