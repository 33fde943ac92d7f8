#pragma once
// The server hooks of the Allen-Bradley server "Allen-Bradley (RSLinx)" (Wenlow's points on the current
// revision). The start hook loads dtl32.dll (a library or ordinal missing fails the start with 32810, told on
// the error stream) and initialises it; the first device makes and starts the one manager every device
// shares; the stop hook uninitialises the library, after which no completion can follow. The library installs
// one WenlowHooks when it loads (ab_hooks_install.cpp).
#include <string>

#include "framework/base/server_hooks.h"
#include "servers/kit/unit_hooks.h"
#include "servers/vendor/allen-bradley/ab_device.h"
#include "servers/vendor/allen-bradley/ab_io_point.h"
#include "servers/vendor/allen-bradley/rslinx_mgr.h"

namespace qy::wenlow {

inline constexpr const char* kServerName = "Allen-Bradley (RSLinx)";
// The definitions the server asks the library for.
inline constexpr DWORD kMaxDefinitions = 64000;

class WenlowHooks : public kit::UnitHooks<CABDevice, CABIOPoint, nullptr, CRSLINXMgr> {
public:
    const ServerProfile& Profile() const override;
    DWORD ServerStartHook() override;
    DWORD ServerStopHook() override;
    // Every resource name gets the one manager; a manager whose worker does not start gives 32800.
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override;
    // The library's description of status code - 32896 (ordinal 50); 32805 with no text when it has none.
    DWORD LoadServerErrorText(DWORD code, std::string& text) override;
    // The PLC data type of an item given no type and its file's access; an address that does not parse is
    // VT_EMPTY with access 2 (the library refuses its definition later).
    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override;

private:
    CRSLINXMgr* manager_ = nullptr;  // the loading thread's
};

}  // namespace qy::wenlow
