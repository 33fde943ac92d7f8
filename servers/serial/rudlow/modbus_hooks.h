#pragma once
// The server hooks of the Modbus RTU unit: the server "Rudlow". The library installs one ModbusHooks when it
// loads (modbus_hooks_install.cpp); tests install their own with ScopedServerHooks.
#include "framework/base/server_hooks.h"

namespace qy::rudlow {

inline constexpr const char* kServerName = "Rudlow";

class ModbusHooks : public ServerHooks {
public:
    const ServerProfile& Profile() const override;
    // Reads the swap options from the registry; a missing key or value is no error.
    DWORD ServerStartHook() override;
    DWORD ServerStopHook() override;
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override;
    DWORD NewDevice(CdbRecordset& row, CDevice*& out) override;
    DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) override;
    DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                     CIOPoint*& out) override;
    DWORD LoadServerErrorText(DWORD code, std::string& text) override;
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::rudlow
