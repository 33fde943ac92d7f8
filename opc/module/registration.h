#pragma once
// The registry scripts of a build: the AppID entries and the class entries below HKEY_CLASSES_ROOT.
// Registration writes them; unregistration removes every key the scripts name, whole, but never the
// "AppID" and "CLSID" parent keys. The main thread calls these before any object exists.
#include <string>

#include "opc/binding/server_build.h"
#include "platform/win32/types.h"

namespace qy::opc {

// serverPath is written as "LocalServer32". S_OK, or the first registry failure as an HRESULT.
HRESULT RegisterAppId(const ServerBuild& build);
HRESULT RegisterClass(const ServerBuild& build, const std::string& serverPath);
// Keys already absent are no failure.
HRESULT UnregisterAppId(const ServerBuild& build);
HRESULT UnregisterClass(const ServerBuild& build);

// A Win32 error number in the HRESULT form (0x8007xxxx); ERROR_SUCCESS stays S_OK.
HRESULT HresultFromWin32(LONG error);

}  // namespace qy::opc
