#pragma once
// The configuration database a host's test made, opened for a library's dialogs the way the configuration
// utility opens it: COM on this thread, the manager and the row wrappers bound, the file open; the scripted
// host runs the dialogs. Closed and released when it goes.
#include <string>

#include <gtest/gtest.h>

#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "platform/com/com_api.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/ui/scripted_host.h"

namespace qy::cfg::testing {

class DialogSession {
public:
    explicit DialogSession(const std::string& databasePath) {
        EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        HRESULT hr = 0;
        EXPECT_TRUE(manager.AttachDispatchByProgID(moxl::kManagerProgId, &hr)) << std::hex << hr;
        EXPECT_TRUE(AttachDispatchByProgID(moxl::kGenericResourceProgId, resources));
        EXPECT_TRUE(AttachDispatchByProgID(moxl::kDevicesProgId, devices));
        EXPECT_TRUE(AttachDispatchByProgID(moxl::kItemsProgId, items));
        manager.OpenDatabase(databasePath, nullptr);
    }
    ~DialogSession() {
        manager.CloseDatabase();
        items.ReleaseDispatch();
        devices.ReleaseDispatch();
        resources.ReleaseDispatch();
        manager.ReleaseDispatch();
        CoUninitialize();
    }
    DialogSession(const DialogSession&) = delete;
    DialogSession& operator=(const DialogSession&) = delete;

    IManager manager;
    IGenericResource resources;
    IVEXADevices devices;
    IVEXAItems items;
    ui::ScriptedHost host;
};

}  // namespace qy::cfg::testing
