#pragma once
// Test support for a configuration library's end-to-end tests: a resource, a device and an item added to a
// configuration database through the library's own Register entry points (TheConfigLibApp, linked into the
// test), each dialog run by a script on the scripted host, as the configuration utility would; and a port
// name mapped to a test line's device path, as the serial-port manager looks it up.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "config/framework/config_lib_app.h"
#include "config/framework/record_operations.h"
#include "config/framework/server_registration.h"
#include "platform/com/com_api.h"
#include "platform/ui/scripted_host.h"
#include "platform/win32/registry.h"

namespace qy::cfg::testing {

// A caller's name buffer (the entry points refuse a name that does not fit one of 256 bytes).
inline constexpr std::size_t kNameBuffer = 256;

struct DialogScripts {
    ui::ScriptedHost::Script resource;
    ui::ScriptedHost::Script device;
    std::string deviceName;  // the device the item dialog opens for
    ui::ScriptedHost::Script item;
};

// Connects the library to the database at path, runs the three dialogs through the entry points (each must
// end with OK), and disconnects.
inline void ConfigureThroughDialogs(const std::string& path, const DialogScripts& scripts) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    CConfigLibApp& app = TheConfigLibApp();
    ASSERT_EQ(RegisterServer(app, path.c_str()), 0u);
    {
        ui::ScriptedHost host;
        char name[kNameBuffer] = {};
        host.SetScript(scripts.resource);
        EXPECT_EQ(RegisterCommResource(app, name), 0u) << host.Failure();
        host.SetScript(scripts.device);
        EXPECT_EQ(RegisterDevice(app, name), 0u) << host.Failure();
        char device[kNameBuffer] = {};
        std::strncpy(device, scripts.deviceName.c_str(), sizeof device - 1);
        host.SetScript(scripts.item);
        EXPECT_EQ(RegisterItem(app, device, name, nullptr), 0u) << host.Failure();
    }
    Uninitialize(app);
    CoUninitialize();
}

// The serial-port manager opens "COMn" at the device path that HARDWARE\DEVICEMAP\SERIALCOMM names for it.
inline void MapPort(const std::string& port, const std::string& devicePath) {
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", devicePath, port), ERROR_SUCCESS);
}

}  // namespace qy::cfg::testing
