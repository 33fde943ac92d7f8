// IVEXAServers: one row of the servers table, keyed by server name.
#include "platform/moxl/automation_objects.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/moxl/row_object.h"

namespace qy::moxl {

namespace {

class Servers : public RowObject {
public:
    // The table has one key, so Select takes the create flag and a server name, and Delete just
    // the name. The server name is not offered as a property, so changing it means deleting the
    // row and creating another.
    Servers() : RowObject(kServersProgId, ServersTable()) {
        using namespace servers_dispid;
        AddSelect(kSelect);
        AddColumn(kConfigToolPath, "ConfigToolPath", servers::kConfigToolPath);
        AddColumn(kLaunchPath, "LaunchPath", servers::kLaunchPath);
        AddColumn(kCategory, "Category", servers::kCategory);
        AddColumn(kServerFlag, "ServerFlag", servers::kServerFlag);
        AddDelete(kDelete);
    }
};

}  // namespace

IDispatch* NewServers() { return new Servers; }

}  // namespace qy::moxl
