#pragma once
// The server hooks of the Optomux unit: the server "Velbrin" on the framework's current revision. The
// library installs one OptoHooks when it loads (opto_hooks_install.cpp); tests install their own with
// ScopedServerHooks.
#include "framework/base/server_hooks.h"

namespace qy::velbrin {

inline constexpr const char* kServerName = "Velbrin";

class OptoHooks : public ServerHooks {
public:
    const ServerProfile& Profile() const override;
    DWORD ServerStartHook() override;
    DWORD ServerStopHook() override;
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override;
    DWORD NewDevice(CdbRecordset& row, CDevice*& out) override;
    DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) override;
    DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                     CIOPoint*& out) override;
    DWORD CloneIOPoint(const CIOPoint& source, CIOPoint*& out) override;
    DWORD LoadServerErrorText(DWORD code, std::string& text) override;
    // The item text checked against the device type its module type belongs to (not the device's own), so
    // ValidateIOPoint accepts what CreateIOPoint on the other kind of unit refuses; the count is not looked at.
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::velbrin
