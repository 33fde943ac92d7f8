/*
 * Turns the server's stored resource and device names into vectors, with one helper that throws on
 * a missing connection or a failed query, and fills and searches the list control that shows them.
 */
#include "config/framework/dialog/comm_resource_names.h"

#include <stdexcept>

#include "config/framework/config_lib_app.h"
#include "config/framework/list_queries.h"

namespace qy::cfg {

namespace {

using NameQuery = bool (*)(const IManager&, const StringTable&, const std::string&, std::vector<std::string>&);

std::vector<std::string> ListedNames(CConfigLibApp& app, NameQuery query, const char* what) {
    std::vector<std::string> names;
    if (!app.IsConnected() || !query(app.Database().Manager(), app.Identity().strings, app.ServerName(), names)) {
        throw std::runtime_error(std::string("the ") + what + " could not be listed");
    }
    return names;
}

}  // namespace

std::vector<std::string> CommResourceNames(CConfigLibApp& app) {
    // The NameQuery parameter type picks the four-argument query of the same name, so this is not
    // a recursive call.
    return ListedNames(app, &CommResourceNames, "communication resources");
}

std::vector<std::string> ServerDeviceNames(CConfigLibApp& app) { return ListedNames(app, &DeviceNames, "devices"); }

std::string FillResourceList(ui::ComboBox& list, const CommResourceLister& names) {
    // The lister runs before the first AddString, so a throw leaves the list as it was.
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
