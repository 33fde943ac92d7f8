#include "opc/module/run_server.h"

#include <ostream>

#include "opc/module/command_line.h"
#include "opc/binding/device_server_binding.h"
#include "opc/module/module.h"
#include "opc/module/registration.h"
#include "opc/module/server_class_factory.h"
#include "opc/datachange/stream_formats.h"
#include "platform/com/com_api.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/library.h"
#include "platform/win32/messages.h"
#include "platform/win32/thread.h"

namespace qy::opc {

namespace {

// The device server initialises OLE on the calling thread and fails in a multithreaded apartment, so it
// is bound inside a passing apartment-threaded initialisation.
HRESULT BindInApartment(const ServerBuild& build) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT bound = BindDeviceServer(build);
    if (SUCCEEDED(init)) CoUninitialize();
    return bound;
}

std::string OwnPath(const RunOptions& options) {
    if (!options.serverPath.empty()) return options.serverPath;
    char path[4096] = {};
    const DWORD length = GetModuleFileName(nullptr, path, sizeof(path));
    return std::string(path, length < sizeof(path) ? length : 0);
}

HRESULT Register(CommandWord word, const ServerBuild& build, const RunOptions& options) {
    if (word == CommandWord::UnregServer) {
        const HRESULT appId = UnregisterAppId(build);
        const HRESULT cls = UnregisterClass(build);
        return FAILED(appId) ? appId : cls;
    }
    if (const HRESULT hr = RegisterAppId(build); FAILED(hr)) return hr;
    return RegisterClass(build, OwnPath(options));
}

HRESULT Serve(const ServerBuild& build, const RunOptions& options) {
    // The main thread's queue must exist before any client can come and go: the last client's release
    // posts WM_QUIT to it, and a post to a thread without a queue is lost.
    MSG msg{};
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    auto factory = ComPtr<ServerClassFactory>::Adopt(new ServerClassFactory);
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(build.clsid, factory.Get(), CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                       REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(hr)) return hr;
    // A previous run in this process suspended the class objects when its last client left.
    CoResumeClassObjects();
    if (options.onServing) options.onServing();
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    }
    CoRevokeClassObject(cookie);
    return S_OK;
}

}  // namespace

HRESULT RunServer(const std::vector<std::string>& args, const ServerBuild& build, const RunOptions& options) {
    OpcStreamFormats();
    const CommandWord word = ParseCommandLine(args);
    if (word == CommandWord::None) {
        if (const HRESULT hr = BindInApartment(build); FAILED(hr)) return hr;
    }
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(init)) {
        if (word == CommandWord::None) ReleaseDeviceServer();
        return init;
    }
    HRESULT result = S_OK;
    if (word != CommandWord::None) {
        result = Register(word, build, options);
    } else {
        Module::Instance().SetMainThread(GetCurrentThreadId());
        result = Serve(build, options);
        Module::Instance().SetMainThread(0);
        ReleaseDeviceServer();
    }
    CoUninitialize();
    return result;
}

int ExitCodeOf(HRESULT result) { return static_cast<int>(result); }

int RunProgram(const std::string& program, const std::vector<std::string>& args, const ServerBuild& build,
               std::ostream& out, std::ostream& err) {
    const ProgramOptions options = ParseProgramOptions(args);
    if (options.help) {
        out << UsageText(program);
        return 0;
    }
    if (!options.unknown.empty()) {
        err << program << ": unknown option " << options.unknown << "\n" << UsageText(program);
        return 1;
    }
    return ExitCodeOf(RunServer(args, build));
}

}  // namespace qy::opc
