#pragma once
// The simulation device server as tests bind it through its registered "Launch" value: what an installer
// and a configuration library leave behind (its self-registration, its rows in the configuration
// database), and the OPC server build that serves it.
#include <span>
#include <string>

#include "opc/binding/server_build.h"
#include "platform/win32/types.h"

namespace qy::opcclient {

inline constexpr const char* kSimulationServer = "WZ Test";

// The OPC server build for the simulation server, under a test name and class id of its own.
const opc::ServerBuild& SimulationBuild();

// Calls a library's self-registration, as its installer does (gtest assertions on failure).
void RegisterLibrary(const char* path);

struct SimulationDevice {
    const char* name;
    const char* resource;
};

struct SimulationItem {
    const char* device;
    const char* tag;
    const char* address;
    const char* type;
    SHORT access;
};

// The server's row, then one row per device and per item, in the database at path (gtest assertions).
void WriteSimulationRows(const std::string& path, std::span<const SimulationDevice> devices,
                         std::span<const SimulationItem> items);

}  // namespace qy::opcclient
