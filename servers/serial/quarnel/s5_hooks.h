#pragma once
// The server hooks of the S5 unit: the server "Quarnel", on the older framework revision. The library
// installs one SiemensHooks when it loads (s5_hooks_install.cpp); tests install their own with
// ScopedServerHooks.
#include "framework/base/server_hooks.h"
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/kit/unit_hooks.h"
#include "servers/serial/quarnel/protocol/s5_status.h"
#include "servers/serial/quarnel/s5_device.h"
#include "servers/serial/quarnel/s5_io_point.h"

namespace qy::quarnel {

inline constexpr const char* kServerName = "Quarnel";

class SiemensHooks : public kit::UnitHooks<CSiemensDevice, CSiemensIOPoint, s5::SiemensStatusText, CCommRS232Mgr> {
public:
    const ServerProfile& Profile() const override;
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override;
    DWORD NewDevice(CdbRecordset& row, CDevice*& out) override;
    DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) override;
    DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                     CIOPoint*& out) override;
    // The item text as the caller wrote it (no upper-casing), checked for the device's procedure; the count
    // is not used.
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::quarnel
