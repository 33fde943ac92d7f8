#include "config/framework/dialog/comm_resource_names.h"

#include <stdexcept>

#include "config/framework/config_lib_app.h"
#include "config/framework/list_queries.h"
#include "config/framework/query_rows.h"

namespace qy::cfg {

std::vector<std::string> CommResourceNames(CConfigLibApp& app) {
    ComVariant rows;
    if (GetCommResourceList(app, rows.Receive()) != 0) {
        throw std::runtime_error("the communication resources could not be listed");
    }
    std::vector<std::string> names;
    for (LONG row = 0; row < RowCount(rows.get()); ++row) {
        names.push_back(FieldText(rows.get(), 0, row));
    }
    return names;
}

std::string FillResourceList(ui::ComboBox& list, const CommResourceLister& names) {
    for (const std::string& name : names()) {
        list.AddString(name);
    }
    return list.GetCount() > 0 ? list.GetLBText(0) : std::string();
}

int FindResourceEntry(const ui::ComboBox& list, const std::string& name) {
    for (int at = 0; at < list.GetCount(); ++at) {
        if (list.GetLBText(at) == name) return at;
    }
    return ui::CB_ERR;
}

}  // namespace qy::cfg
