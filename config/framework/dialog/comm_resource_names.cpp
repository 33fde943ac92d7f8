#include "config/framework/dialog/comm_resource_names.h"

#include <stdexcept>

#include "config/framework/config_lib_app.h"
#include "config/framework/list_queries.h"

namespace qy::cfg {

std::vector<std::string> CommResourceNames(CConfigLibApp& app) {
    std::vector<std::string> names;
    if (!app.IsConnected() ||
        !CommResourceNames(app.Database().Manager(), app.Identity().strings, app.ServerName(), names)) {
        throw std::runtime_error("the communication resources could not be listed");
    }
    return names;
}

std::string FillResourceList(ui::ComboBox& list, const CommResourceLister& names) {
    for (const std::string& name : names()) {
        list.AddString(name);
    }
    list.SetCurSel(0);
    return list.GetCount() > 0 ? list.GetLBText(0) : std::string();
}

int FindResourceEntry(const ui::ComboBox& list, const std::string& name) {
    for (int at = 0; at < list.GetCount(); ++at) {
        if (list.GetLBText(at) == name) return at;
    }
    return ui::CB_ERR;
}

}  // namespace qy::cfg
