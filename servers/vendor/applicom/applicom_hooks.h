#pragma once
// The server hooks of the Applicom server "Applicom". The start hook loads Applicom.dll (by its plain name,
// else from the Applicom folder of the registry) with all its 31 entry points; the stop hook frees it and
// the item-syntax libraries. A resource's settings pick its mode (local or image), a device's and an item's
// class follow their resource's. The library installs one ApplicomHooks when it loads
// (applicom_hooks_install.cpp); tests install their own with ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "servers/kit/unit_hooks.h"
#include "servers/vendor/applicom/applicom_comm_mgr.h"
#include "servers/vendor/applicom/applicom_device.h"
#include "servers/vendor/applicom/applicom_io_point.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::sarnet {

inline constexpr const char* kServerName = "Applicom";

// The template's manager, device and point are stand-ins: every factory hook picks its class by the mode.
class ApplicomHooks : public kit::UnitHooks<CLocalDevice, CLocalIOPoint, applicom::ApplicomErrorText, CCommMgr> {
public:
    const ServerProfile& Profile() const override;
    // 0, or 32904 when Applicom.dll is found nowhere, 32905 when it lacks an entry point (it is freed again,
    // so the next start looks for it anew).
    DWORD ServerStartHook() override;
    DWORD ServerStopHook() override;
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override;
    DWORD NewDevice(CdbRecordset& row, CDevice*& out) override;
    DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) override;
    DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                     CIOPoint*& out) override;
    DWORD CloneIOPoint(const CIOPoint& source, CIOPoint*& out) override;
    // The device's load status (32812 for a name not configured), then the item check of the device's mode:
    // the item's VARTYPE and access (0 for the types no mode writes), 32824 for a count below the item's.
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::sarnet
