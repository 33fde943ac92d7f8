#include "config/serial/testkit/added_through_dialogs.h"

#include <vector>

#include "config/framework/config_api.h"
#include "config/framework/list_queries.h"
#include "config/framework/record_operations.h"
#include "config/framework/server_registration.h"

namespace qy::cfg::testing {

void AddThroughDialogs(ConfigLibraryIdentity identity, const DialogsOf& dialogs, const std::string& databasePath,
                       const std::string& device, const DialogScripts& scripts) {
    CConfigLibApp* self = nullptr;
    CConfigLibApp app(std::move(identity),
                      OpenLibraryDialogs(dialogs([&self](VARIANT* rows) { return GetCommResourceList(*self, rows); })));
    self = &app;
    ASSERT_EQ(RegisterServer(app, databasePath.c_str()), 0u);
    ui::ScriptedHost host;
    std::vector<char> name(kConfigNameBufferSize);
    host.SetScript(scripts.resource);
    EXPECT_EQ(RegisterCommResource(app, name.data()), 0u) << host.Failure();
    host.SetScript(scripts.device);
    EXPECT_EQ(RegisterDevice(app, name.data()), 0u) << host.Failure();
    std::vector<char> deviceName(device.begin(), device.end());
    deviceName.resize(kConfigNameBufferSize);
    host.SetScript(scripts.item);
    EXPECT_EQ(RegisterItem(app, deviceName.data(), name.data(), nullptr), 0u) << host.Failure();
    Uninitialize(app);
}

}  // namespace qy::cfg::testing
