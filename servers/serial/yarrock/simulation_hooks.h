#pragma once
// The server hooks of the simulation unit: the server "WZ Test" (the deliverable Yarrock), which talks to
// no hardware. The library installs one SimulationHooks when it loads (simulation_hooks_install.cpp);
// tests install their own with ScopedServerHooks.
#include "framework/base/server_hooks.h"

namespace qy::yarrock {

inline constexpr const char* kServerName = "WZ Test";

class SimulationHooks : public ServerHooks {
public:
    const ServerProfile& Profile() const override;
    DWORD ServerStartHook() override;
    // Empties the function map; the next parse fills it again.
    DWORD ServerStopHook() override;
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override;
    DWORD NewDevice(CdbRecordset& row, CDevice*& out) override;
    DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) override;
    DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                     CIOPoint*& out) override;
    // The server has no texts of its own: 32805 for every code.
    DWORD LoadServerErrorText(DWORD code, std::string& text) override;
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::yarrock
