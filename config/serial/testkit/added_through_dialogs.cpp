/*
 * Registers a configuration library with a database, then runs its resource, device and item entry
 * points in that order, each under its own script, and uninitialises the library.
 */
#include "config/serial/testkit/added_through_dialogs.h"

#include <vector>

#include "config/framework/config_api.h"
#include "config/framework/list_queries.h"
#include "config/framework/record_operations.h"
#include "config/framework/server_registration.h"
#include "platform/com/com_api.h"
#include "platform/win32/registry.h"

namespace qy::cfg::testing {

void AddThroughDialogs(ConfigLibraryIdentity identity, const DialogsOf& dialogs, const std::string& databasePath,
                       const std::string& device, const DialogScripts& scripts) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Being declared before the application object, this is destroyed after it, also when an
    // ASSERT returns early.
    struct Apartment {
        ~Apartment() { CoUninitialize(); }
    } apartment;
    // The application's constructor needs the lister before the application exists, so the lambda
    // captures this pointer by reference and reads it only when called.
    CConfigLibApp* self = nullptr;
    CConfigLibApp app(std::move(identity),
                      OpenLibraryDialogs(dialogs([&self] { return CommResourceNames(*self); })));
    self = &app;
    ASSERT_EQ(RegisterServer(app, databasePath.c_str()), 0u);
    ui::ScriptedHost host;
    std::vector<char> name(kConfigNameBufferSize);
    host.SetScript(scripts.resource);
    EXPECT_EQ(RegisterCommResource(app, name.data()), 0u) << host.Failure();
    host.SetScript(scripts.device);
    EXPECT_EQ(RegisterDevice(app, name.data()), 0u) << host.Failure();
    std::vector<char> deviceName(device.begin(), device.end());
    // Growing the buffer fills it with zeros, which ends the name for the entry point.
    deviceName.resize(kConfigNameBufferSize);
    host.SetScript(scripts.item);
    EXPECT_EQ(RegisterItem(app, deviceName.data(), name.data(), nullptr), 0u) << host.Failure();
    Uninitialize(app);
}

void MapComPort(const std::string& devicePath, const std::string& port) {
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", devicePath, port), ERROR_SUCCESS);
}

}  // namespace qy::cfg::testing
