#pragma once
// The server hooks of the Optomux unit: the server "Velbrin" on the framework's current revision. The
// library installs one OptoHooks when it loads (optomux_hooks_install.cpp); tests install their own with
// ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/kit/unit_hooks.h"
#include "servers/serial/velbrin/optomux_device.h"
#include "servers/serial/velbrin/optomux_io_point.h"
#include "servers/serial/velbrin/protocol/optomux_status.h"

namespace qy::velbrin {

inline constexpr const char* kServerName = "Velbrin";

class OptoHooks : public kit::UnitHooks<COptoDevice, COptoIOPoint, optomux::OptomuxStatusText, CCommRS232Mgr> {
public:
    const ServerProfile& Profile() const override;
    DWORD CloneIOPoint(const CIOPoint& source, CIOPoint*& out) override;
    // The item text checked against the device type its module type belongs to (not the device's own), so
    // ValidateIOPoint accepts what CreateIOPoint on the other kind of unit refuses; the count is not looked at.
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::velbrin
