#pragma once
// The process's binding to its device server: the library named by the build's "Launch" value, its
// entry points, and the two asynchronous-callback completions that carry every read, advise and write
// result back to the OPC items. The binding is counted: the first BindDeviceServer makes it, the last
// ReleaseDeviceServer undoes it. The program binds once before its class object is registered and
// releases after it is revoked, so every OPC object lives inside one binding and reads the table and the
// completion handles without a lock.
#include "opc/binding/device_server_api.h"
#include "opc/binding/server_build.h"

namespace qy::opc {

// The longest "Launch" path, terminator included.
constexpr DWORD kMaxLaunchPathBytes = 1024;

// E_FAIL for a missing key or "Launch" value, a library that does not load, or a missing entry point;
// 0x80040000 | status when InitializeVEXAServer or a completion fails. On any failure nothing stays
// bound: a device server that was initialised is terminated again and the library is unloaded, so a
// later attempt starts afresh.
HRESULT BindDeviceServer(const ServerBuild& build);
// The last release frees both completions and terminates the device server; E_FAIL when it refuses
// (the library then stays loaded, as the device server may still be running).
HRESULT ReleaseDeviceServer();

// The entry points while bound; every field null while unbound.
const DeviceServerEntryPoints& DeviceServer();
DWORD ReadCompletion();
DWORD WriteCompletion();

}  // namespace qy::opc
