#include "config/framework/string_table.h"

namespace qy::cfg {

std::optional<std::string> StringTable::Load(UINT id) const {
    const auto found = texts_.find(id);
    if (found == texts_.end()) return std::nullopt;
    return found->second;
}

StringTable FrameworkStrings() {
    using namespace string_id;
    return StringTable{
        {kCategory, "VEXA"},
        {kRegisterFailed, "Failed to register server in the active db!"},
        {kDeviceListQuery, "SELECT [device name] FROM [devices] WHERE [server] = '%s'"},
        {kResourceTableQuery, "SELECT [resource name] FROM [%s]"},
        {kItemListQuery,
         "SELECT [item name],[address],[native data type],[count],[on data change],[rate] FROM [items] "
         "WHERE [server] = '%s' AND [device] = '%s'"},
        {kResourceListQuery, "SELECT [resource name] FROM [%s] WHERE [type] = '%s'"},
        {kLaunchValue, "Launch"},
    };
}

}  // namespace qy::cfg
