#pragma once
// The server hooks of the Mitsubishi unit: the server "Kembrel", on the older framework revision, whose
// serial resources carry the keyed settings text. The library installs one KembrelHooks when it loads
// (kembrel_hooks_install.cpp); tests install their own with ScopedServerHooks.
#include "framework/base/server_hooks.h"

namespace qy::kembrel {

inline constexpr const char* kServerName = "Kembrel";

class KembrelHooks : public ServerHooks {
public:
    const ServerProfile& Profile() const override;
    DWORD ServerStartHook() override;
    DWORD ServerStopHook() override;
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override;
    DWORD NewDevice(CdbRecordset& row, CDevice*& out) override;
    DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) override;
    DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                     CIOPoint*& out) override;
    DWORD LoadServerErrorText(DWORD code, std::string& text) override;
    // A configured item's type and access when the device has an item of that tag; else the item text
    // parsed as an address (32801 when it does not) and its memory type's data type and access. Count,
    // series and ranges are not checked here. 32800 for an empty device name or item text.
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;
};

}  // namespace qy::kembrel
