#pragma once
// The server hooks of the Ethernet controller server "GE Fanuc Ethernet" on the framework's current revision.
// The library installs one Gefs90eHooks when it loads (ge_hooks_install.cpp); tests install their own with
// ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "servers/ge-ethernet/durnholt/ge_comm_mgr.h"
#include "servers/ge-ethernet/durnholt/ge_device.h"
#include "servers/ge-ethernet/durnholt/ge_io_point.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_status.h"
#include "servers/kit/unit_hooks.h"

namespace qy::durnholt {

class Gefs90eHooks : public kit::UnitHooks<CGefs90eDevice, CGefs90eIOPoint, ge::StatusText, CGefs90eCommMgr> {
public:
    const ServerProfile& Profile() const override;
    // The item tables are built at compile time: nothing to do.
    DWORD ServerStartHook() override;
    DWORD ServerStopHook() override;
    // The device's load status (32812 for a name that is not filed), then the item check of
    // ge_item_address.h against the device's session.
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::durnholt
