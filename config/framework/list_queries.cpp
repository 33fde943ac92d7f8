/*
 * Runs the library's list queries and hands out either the raw rows or just their first column.
 * Both paths load the SQL text by string id, bind the values into it and fetch through the
 * manager. The API functions go through RunListQuery, which swaps the caller's VARIANT only after
 * everything else has succeeded; the name functions go through FirstFields, which needs no
 * CConfigLibApp. Exceptions from the query work become a return value in both.
 */
#include "config/framework/list_queries.h"

#include <functional>
#include <initializer_list>
#include <string_view>

#include "config/framework/query_rows.h"
#include "config/framework/sql_text.h"

namespace qy::cfg {

namespace {

constexpr const char* kGenericResourcesTable = "generic resources";

// listed (may be empty) sees the rows before the caller does.
DWORD RunListQuery(CConfigLibApp& app, VARIANT* rows, UINT queryId, std::initializer_list<std::string_view> values,
                   const std::function<void(const VARIANT&)>& listed = {}) {
    // Tested before the output pointer, so a NULL output still answers 1 when not connected.
    if (!app.IsConnected()) return 1;
    if (rows == nullptr) return 0;
    try {
        const std::optional<std::string> query = app.LoadString(queryId);
        if (!query) return 32800;
        std::optional<ComVariant> fetched = FetchRows(app.Database().Manager(), BindSqlText(*query, values));
        if (!fetched) return 0;
        // Runs while the caller's VARIANT is untouched, so a throw here leaves the old value in
        // place.
        if (listed) listed(fetched->get());
        // Frees the old value before it is overwritten; Detach then passes ownership of the rows
        // to the caller.
        VariantClear(rows);
        *rows = fetched->Detach();
        return 0;
    } catch (...) {
        return 32800;
    }
}

// The first field of each row of the library's list query, in the query's order.
bool FirstFields(const IManager& manager, const StringTable& strings, UINT queryId,
                 std::initializer_list<std::string_view> args, std::vector<std::string>& names) {
    names.clear();
    try {
        const std::optional<std::string> query = strings.Find(queryId);
        if (!query) return false;
        const std::optional<ComVariant> rows = FetchRows(manager, BindSqlText(*query, args));
        if (!rows) return true;
        const LONG count = RowCount(rows->get());
        for (LONG row = 0; row < count; ++row) names.push_back(FieldText(rows->get(), 0, row));
        return true;
    } catch (...) {
        // A failure partway through the rows must not leave a partial list.
        names.clear();
        return false;
    }
}

}  // namespace

bool CommResourceNames(const IManager& manager, const StringTable& strings, const std::string& serverName,
                       std::vector<std::string>& names) {
    return FirstFields(manager, strings, string_id::kResourceListQuery, {kGenericResourcesTable, serverName}, names);
}

bool DeviceNames(const IManager& manager, const StringTable& strings, const std::string& serverName,
                 std::vector<std::string>& names) {
    return FirstFields(manager, strings, string_id::kDeviceListQuery, {serverName}, names);
}

DWORD GetCommResourceList(CConfigLibApp& app, VARIANT* rows) {
    // The library's own list bypasses RunListQuery, including its connection test, NULL test and
    // catch.
    if (app.Identity().commResourceList) return app.Identity().commResourceList(app, rows);
    return RunListQuery(app, rows, string_id::kResourceListQuery, {kGenericResourcesTable, app.ServerName()},
                        app.Identity().upkeep.resourcesListed);
}

DWORD GetDeviceList(CConfigLibApp& app, VARIANT* rows) {
    return RunListQuery(app, rows, string_id::kDeviceListQuery, {app.ServerName()}, app.Identity().upkeep.devicesListed);
}

DWORD GetItemList(CConfigLibApp& app, const char* device, VARIANT* rows) {
    // NULL is replaced first because a string_view cannot be built from a null pointer.
    return RunListQuery(app, rows, string_id::kItemListQuery, {app.ServerName(), device != nullptr ? device : ""});
}

}  // namespace qy::cfg
