/*
 * Prepares what an OPC server run against the simulation device server needs: a build description,
 * registered libraries and configuration rows. A fixture registers the libraries first, because
 * the row writer creates its objects by ProgID, then writes the rows, then starts a run with the
 * build. A failed ASSERT returns only from the helper it stands in, so callers check
 * HasFatalFailure before they go on.
 */
#include "tests/opcclient/simulation_server.h"

#include <gtest/gtest.h>

#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"
#include "framework/api/vexa_api.h"
#include "platform/com/com_api.h"
#include "platform/win32/library.h"

namespace qy::opcclient {

const opc::ServerBuild& SimulationBuild() {
    // The key is a static declared ahead of the build because the build is given its c_str(),
    // which must stay valid as long as the build is in use.
    static const std::string key = std::string(QY_VEXA_SERVERS_KEY) + "\\" + kSimulationServer;
    static const opc::ServerBuild build{
        kSimulationServer,
        key.c_str(),
        "OPCSimulationTest",
        "OPCSimulationTest.EXE",
        "Tarvex.OPCSimulationTest",
        "Tarvex.OPCSimulationTest.1",
        "OPC Simulation Test Server",
        {0x51D0A7E2, 0x3C44, 0x4B9A, {0xA1, 0x0E, 0x5F, 0x62, 0x28, 0x90, 0xCB, 0x21}},
        {0x51D0A7E3, 0x3C44, 0x4B9A, {0xA1, 0x0E, 0x5F, 0x62, 0x28, 0x90, 0xCB, 0x21}},
    };
    return build;
}

void RegisterLibrary(const char* path) {
    const HMODULE library = LoadLibrary(path);
    ASSERT_NE(library, nullptr) << path;
    const auto registerServer = reinterpret_cast<PFN_DllRegisterServer>(GetProcAddress(library, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    FreeLibrary(library);
}

void WriteSimulationRows(const std::string& path, std::span<const SimulationDevice> devices,
                         std::span<const SimulationItem> items) {
    // Requires S_OK, so the calling thread must not have joined an apartment yet: a second
    // initialisation would answer S_FALSE and fail here. The inner block destroys the dispatch
    // wrappers before CoUninitialize closes the apartment they belong to.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
        IManager manager;
        IVEXAServers servers;
        IVEXADevices deviceRows;
        IVEXAItems itemRows;
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IManager", manager));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXAServers", servers));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXADevices", deviceRows));
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IVEXAItems", itemRows));
        manager.OpenDatabase(path, nullptr);
        servers.Select(TRUE, kSimulationServer);
        for (const SimulationDevice& d : devices) {
            deviceRows.Select(TRUE, kSimulationServer, d.name);
            deviceRows.SetCommResource(d.resource);
        }
        for (const SimulationItem& r : items) {
            itemRows.Select(TRUE, kSimulationServer, r.device, r.tag);
            itemRows.SetNativeDataType(r.type);
            itemRows.SetAddress(r.address);
            itemRows.SetAccess(r.access);
        }
        manager.CloseDatabase();
    }
    CoUninitialize();
}

}  // namespace qy::opcclient
