#include "config/framework/list_queries.h"

#include "config/framework/query_rows.h"
#include "config/framework/sql_text.h"

namespace qy::cfg {

namespace {

constexpr const char* kGenericResourcesTable = "generic resources";

DWORD RunListQuery(CConfigLibApp& app, VARIANT* rows, UINT queryId, std::initializer_list<std::string_view> values) {
    if (!app.IsConnected()) return 1;
    if (rows == nullptr) return 0;
    try {
        const std::optional<std::string> query = app.LoadString(queryId);
        if (!query) return 32800;
        std::optional<ComVariant> fetched = FetchRows(app.Database().Manager(), BindSqlText(*query, values));
        if (!fetched) return 0;
        VariantClear(rows);
        *rows = fetched->Detach();
        return 0;
    } catch (...) {
        return 32800;
    }
}

}  // namespace

DWORD GetCommResourceList(CConfigLibApp& app, VARIANT* rows) {
    return RunListQuery(app, rows, string_id::kResourceListQuery, {kGenericResourcesTable, app.ServerName()});
}

DWORD GetDeviceList(CConfigLibApp& app, VARIANT* rows) {
    return RunListQuery(app, rows, string_id::kDeviceListQuery, {app.ServerName()});
}

DWORD GetItemList(CConfigLibApp& app, const char* device, VARIANT* rows) {
    return RunListQuery(app, rows, string_id::kItemListQuery, {app.ServerName(), device != nullptr ? device : ""});
}

}  // namespace qy::cfg
