#pragma once
// The program: its command line, registration, device-server binding, class object and message loop.
// Runs on the calling thread, which becomes the program's main thread; tests run it on a thread of
// their own. One run at a time per process.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "opc/binding/server_build.h"
#include "platform/win32/types.h"

namespace qy::opc {

struct RunOptions {
    // The executable's path for "LocalServer32"; empty: the running program's own path.
    std::string serverPath;
    // Called on the main thread once the class object serves clients, before the message loop.
    std::function<void()> onServing;
};

// The full result: the binding's failure, the registration result for "RegServer"/"UnregServer", else
// S_OK once the last client has gone and the message loop has ended.
HRESULT RunServer(const std::vector<std::string>& args, const ServerBuild& build, const RunOptions& options = {});

// The process exit status derived from a run's result.
int ExitCodeOf(HRESULT result);

// The program: with "--help" its usage on out and 0, with an unknown option that option and the usage on
// err and 1, else RunServer's exit status. `program` names it in the usage.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const ServerBuild& build,
               std::ostream& out, std::ostream& err);

}  // namespace qy::opc
