#pragma once
// The server hooks of the DirectNET unit: the server "Hollend" on the framework's later revision. The
// library installs one DirectNetHooks when it loads (directnet_hooks_install.cpp); tests install their own
// with ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/kit/unit_hooks.h"
#include "servers/serial/hollend/directnet_device.h"
#include "servers/serial/hollend/directnet_io_point.h"
#include "servers/serial/hollend/protocol/directnet_status.h"

namespace qy::hollend {

inline constexpr const char* kServerName = "Hollend";

class DirectNetHooks
    : public kit::UnitHooks<CDirectNETDevice, CDirectNETIOPoint, dnet::DirectNetStatusText, CCommRS232Mgr> {
public:
    const ServerProfile& Profile() const override;
    // A configured item answers with its own type and access; any other address is checked against the
    // family's area table: VT_I2 for a word area, VT_UI1 for a bit area (on a byte boundary), access 2.
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::hollend
