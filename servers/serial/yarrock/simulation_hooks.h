#pragma once
// The server hooks of the simulation unit: the server "WZ Test" (the deliverable Yarrock), which talks to
// no hardware. The library installs one SimulationHooks when it loads (simulation_hooks_install.cpp);
// tests install their own with ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "servers/serial/shared/unit_hooks.h"
#include "servers/serial/yarrock/simulation_comm_mgr.h"
#include "servers/serial/yarrock/simulation_device.h"
#include "servers/serial/yarrock/simulation_io_point.h"

namespace qy::yarrock {

inline constexpr const char* kServerName = "WZ Test";

// The server has no texts of its own: 32805 for every code.
class SimulationHooks : public serial::UnitHooks<CTestDevice, CTestIOPoint, nullptr, CTestCommMgr> {
public:
    const ServerProfile& Profile() const override;
    // Empties the function map; the next parse fills it again.
    DWORD ServerStopHook() override;
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::yarrock
