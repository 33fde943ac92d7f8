#pragma once
// The server hooks of the Host Link unit: the server "Baskel Host Link" on the framework's later revision.
// The library installs one OmronHooks when it loads (hostlink_hooks_install.cpp); tests install their own with
// ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/kit/unit_hooks.h"
#include "servers/serial/baskel/hostlink_device.h"
#include "servers/serial/baskel/hostlink_io_point.h"
#include "servers/serial/baskel/protocol/hostlink_status.h"

namespace qy::baskel {

inline constexpr const char* kServerName = "Baskel Host Link";

class OmronHooks : public kit::UnitHooks<COmronDevice, COmronIOPoint, hostlink::HostLinkStatusText, CCommRS232Mgr> {
public:
    const ServerProfile& Profile() const override;
    // The item text checked against the item rules without making an item: VT_UI2, or VT_BOOL for a bit
    // field or the TC area, with access 2 (a DM bit item too, although its writes are refused).
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::baskel
