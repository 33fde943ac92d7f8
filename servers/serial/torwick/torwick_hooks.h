#pragma once
// The server hooks of the Torwick unit: the server "Torwick", on the older framework revision, whose
// serial resources carry the colon form of the settings text. The library installs one TorwickHooks when
// it loads (torwick_hooks_install.cpp); tests install their own with ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/kit/unit_hooks.h"
#include "servers/serial/torwick/protocol/torwick_status.h"
#include "servers/serial/torwick/torwick_device.h"
#include "servers/serial/torwick/torwick_io_point.h"

namespace qy::torwick {

inline constexpr const char* kServerName = "Torwick";

class TorwickHooks : public kit::UnitHooks<CTorwickDevice, CTorwickIOPoint, TorwickStatusText, CCommRS232Mgr> {
public:
    const ServerProfile& Profile() const override;
    // A new point on the source's device, item text, count and caller's VARTYPE.
    DWORD CloneIOPoint(const CIOPoint& source, CIOPoint*& out) override;
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::torwick
