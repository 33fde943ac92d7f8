#include "opc/binding/device_server_binding.h"

#include <memory>
#include <mutex>

#include "hosts/binding/server_binding.h"
#include "opc/io/completion_callbacks.h"
#include "opc/binding/status_mapping.h"
#include "platform/win32/sync.h"

namespace qy::opc {

namespace {

struct Binding {
    CriticalSection lock;
    unsigned uses = 0;
    std::unique_ptr<host::ServerBinding> library;
    DeviceServerEntryPoints entries{};
    DWORD readCompletion = 0;
    DWORD writeCompletion = 0;
};

Binding& TheBinding() {
    // Never destroyed: a device server still bound when the process ends (one that refused to terminate) stays
    // loaded, as an unreleased library always has; unloading it under threads of its own could crash the exit.
    static Binding* const binding = new Binding;
    return *binding;
}

// The entry points the OPC server binds, in the order it checks them. GetAttribute, SetAttribute, Read and
// Write are required although the OPC server never calls them.
constexpr host::EntryPoint kRequiredEntryPoints[] = {
    host::EntryPoint::InitializeVEXAServer, host::EntryPoint::TerminateVEXAServer,
    host::EntryPoint::CreateIOPoint,        host::EntryPoint::CreateTagIOPoint,
    host::EntryPoint::DestroyIOPoint,       host::EntryPoint::GetAttribute,
    host::EntryPoint::SetAttribute,         host::EntryPoint::Read,
    host::EntryPoint::ReadA,                host::EntryPoint::Write,
    host::EntryPoint::WriteA,               host::EntryPoint::Advise,
    host::EntryPoint::CreateAsynchCBCompletion, host::EntryPoint::ReleaseCompletion,
    host::EntryPoint::Wait,                 host::EntryPoint::WaitForGroup,
    host::EntryPoint::Stop,                 host::EntryPoint::Clear,
    host::EntryPoint::ErrorMsg,             host::EntryPoint::ValidateIOPoint,
    host::EntryPoint::GetDeviceList,        host::EntryPoint::GetDeviceIOPointList,
};

void UnloadServerLibrary(Binding& b) {
    b.entries = DeviceServerEntryPoints{};
    b.library.reset();
}

// The library that the build's "Launch" value names (at most kMaxLaunchPathBytes, its terminator included),
// with every required entry point; on any failure nothing stays loaded.
bool ResolveServerEntryPoints(Binding& b, const ServerBuild& build) {
    b.library = std::make_unique<host::ServerBinding>(host::LaunchKey{build.deviceServerKey, kMaxLaunchPathBytes},
                                                      kRequiredEntryPoints);
    if (!b.library->Ok()) {
        UnloadServerLibrary(b);
        return false;
    }
    b.entries = b.library->EntryPoints();
    return true;
}

void ReleaseCompletions(Binding& b) {
    if (b.readCompletion != 0) b.entries.ReleaseCompletion(b.readCompletion);
    if (b.writeCompletion != 0) b.entries.ReleaseCompletion(b.writeCompletion);
    b.readCompletion = 0;
    b.writeCompletion = 0;
}

HRESULT StartDeviceServer(Binding& b) {
    if (const DWORD status = b.entries.InitializeVEXAServer(); status != 0) {
        UnloadServerLibrary(b);
        return DeviceStatusToHresult(status);
    }
    DWORD status = b.entries.CreateAsynchCBCompletion(&OnReadComplete, &b.readCompletion);
    if (status == 0) status = b.entries.CreateAsynchCBCompletion(&OnWriteComplete, &b.writeCompletion);
    if (status == 0) return S_OK;
    // Left initialised, the device server would refuse the next attempt as already initialised.
    ReleaseCompletions(b);
    if (b.entries.TerminateVEXAServer() == 0) UnloadServerLibrary(b);
    return DeviceStatusToHresult(status);
}

}  // namespace

HRESULT BindDeviceServer(const ServerBuild& build) {
    Binding& b = TheBinding();
    std::lock_guard guard(b.lock);
    if (b.uses++ != 0) return S_OK;
    HRESULT result = E_FAIL;
    if (ResolveServerEntryPoints(b, build)) result = StartDeviceServer(b);
    if (FAILED(result)) b.uses = 0;
    return result;
}

HRESULT ReleaseDeviceServer() {
    Binding& b = TheBinding();
    std::lock_guard guard(b.lock);
    if (b.uses == 0) return S_OK;
    if (--b.uses != 0) return S_OK;
    ReleaseCompletions(b);
    if (b.entries.TerminateVEXAServer() != 0) return E_FAIL;
    UnloadServerLibrary(b);
    return S_OK;
}

const DeviceServerEntryPoints& DeviceServer() { return TheBinding().entries; }
DWORD ReadCompletion() { return TheBinding().readCompletion; }
DWORD WriteCompletion() { return TheBinding().writeCompletion; }

}  // namespace qy::opc
