/*
 * Supplies the texts shared by the configuration libraries; each placeholder follows an apostrophe
 * or "[", as BindSqlText demands.
 */
#include "config/framework/string_table.h"

namespace qy::cfg {

StringTable FrameworkStrings() {
    using namespace string_id;
    // Column order matters: the serial migration reads the resource name as field 0 of its query.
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
