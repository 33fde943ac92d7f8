#pragma once
// The server hooks of the Mitsubishi unit: the server "Kembrel", on the older framework revision, whose
// serial resources carry the keyed settings text. The library installs one KembrelHooks when it loads
// (mitsubishi_hooks_install.cpp); tests install their own with ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/kit/unit_hooks.h"
#include "servers/serial/kembrel/mitsubishi_device.h"
#include "servers/serial/kembrel/mitsubishi_io_point.h"
#include "servers/serial/kembrel/protocol/mitsubishi_status.h"

namespace qy::kembrel {

inline constexpr const char* kServerName = "Kembrel";

class KembrelHooks
    : public kit::UnitHooks<CKembrelDevice, CKembrelIOPoint, mitsubishi::MitsubishiStatusText, CCommRS232Mgr> {
public:
    const ServerProfile& Profile() const override;
    // A configured item's type and access when the device has an item of that tag; else the item text
    // parsed as an address (32801 when it does not) and its memory type's data type and access. Count,
    // series and ranges are not checked here. 32800 for an empty device name or item text.
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::kembrel
