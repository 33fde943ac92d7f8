#include "opc/binding/device_server_binding.h"

#include <cstring>
#include <mutex>
#include <string>

#include "opc/io/completion_callbacks.h"
#include "opc/binding/status_mapping.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"

namespace qy::opc {

namespace {

struct Binding {
    CriticalSection lock;
    unsigned uses = 0;
    HMODULE library = nullptr;
    DeviceServerEntryPoints entries{};
    DWORD readCompletion = 0;
    DWORD writeCompletion = 0;
};

Binding& TheBinding() {
    static Binding binding;
    return binding;
}

bool ReadLaunchPath(const ServerBuild& build, std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, build.deviceServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[kMaxLaunchPathBytes] = {};
    DWORD size = sizeof(buffer);
    DWORD type = REG_NONE;
    const LONG rc = RegQueryValueEx(key, "Launch", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // The stored value may lack its terminator: the path ends at the first NUL or at the stored size.
    path.assign(buffer, strnlen(buffer, size));
    return !path.empty();
}

template <typename F>
bool Resolve(HMODULE library, const char* name, F& slot) {
    slot = reinterpret_cast<F>(GetProcAddress(library, name));
    return slot != nullptr;
}

void UnloadServerLibrary(Binding& b) {
    if (b.library != nullptr) FreeLibrary(b.library);
    b.library = nullptr;
    b.entries = DeviceServerEntryPoints{};
}

bool ResolveServerEntryPoints(Binding& b, const std::string& path) {
    b.library = LoadLibrary(path.c_str());
    if (b.library == nullptr) return false;
    DeviceServerEntryPoints& e = b.entries;
    // In the order of the table; the first missing one ends the attempt.
    const bool all = Resolve(b.library, "InitializeVEXAServer", e.InitializeVEXAServer) &&
                     Resolve(b.library, "TerminateVEXAServer", e.TerminateVEXAServer) &&
                     Resolve(b.library, "CreateIOPoint", e.CreateIOPoint) &&
                     Resolve(b.library, "CreateTagIOPoint", e.CreateTagIOPoint) &&
                     Resolve(b.library, "DestroyIOPoint", e.DestroyIOPoint) &&
                     Resolve(b.library, "GetAttribute", e.GetAttribute) &&
                     Resolve(b.library, "SetAttribute", e.SetAttribute) && Resolve(b.library, "Read", e.Read) &&
                     Resolve(b.library, "ReadA", e.ReadA) && Resolve(b.library, "Write", e.Write) &&
                     Resolve(b.library, "WriteA", e.WriteA) && Resolve(b.library, "Advise", e.Advise) &&
                     Resolve(b.library, "CreateAsynchCBCompletion", e.CreateAsynchCBCompletion) &&
                     Resolve(b.library, "ReleaseCompletion", e.ReleaseCompletion) &&
                     Resolve(b.library, "Wait", e.Wait) && Resolve(b.library, "WaitForGroup", e.WaitForGroup) &&
                     Resolve(b.library, "Stop", e.Stop) && Resolve(b.library, "Clear", e.Clear) &&
                     Resolve(b.library, "ErrorMsg", e.ErrorMsg) &&
                     Resolve(b.library, "ValidateIOPoint", e.ValidateIOPoint) &&
                     Resolve(b.library, "GetDeviceList", e.GetDeviceList) &&
                     Resolve(b.library, "GetDeviceIOPointList", e.GetDeviceIOPointList);
    if (!all) UnloadServerLibrary(b);
    return all;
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
    std::string path;
    HRESULT result = E_FAIL;
    if (ReadLaunchPath(build, path) && ResolveServerEntryPoints(b, path)) result = StartDeviceServer(b);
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
