#include "tools/vexa-host/host_commands.h"

#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "platform/com/oleauto.h"
#include "tools/vexa-host/host_advise.h"
#include "tools/vexa-host/host_points.h"
#include "tools/vexa-host/server_binding.h"
#include "tools/vexa-host/value_text.h"

namespace qy::host {
namespace {

const char* const kUsage =
    "usage: vexa-host register LIBRARY | unregister LIBRARY\n"
    "       vexa-host SERVER list\n"
    "       vexa-host SERVER read DEVICE ITEM\n"
    "       vexa-host SERVER write DEVICE ITEM VALUE\n"
    "       vexa-host SERVER advise DEVICE ITEM [ITEM...] [--rate MS] [--count N]\n"
    "       vexa-host SERVER COMMAND ARGS... ; COMMAND ARGS... (one session, in order)\n";

int Usage(std::ostream& err, const std::string& why) {
    err << "vexa-host: " << why << "\n" << kUsage;
    return kExitUsage;
}

// Initialised on construction when the binding holds, terminated on destruction.
class Session {
public:
    Session(const std::string& serverName, std::ostream& err) : err_(err) {
        const std::string path = LaunchPath(serverName);
        if (path.empty()) {
            err << "vexa-host: no device server \"" << serverName << "\" is registered (no \"Launch\" value)\n";
            return;
        }
        server_ = std::make_unique<ServerBinding>(path);
        if (!server_->Ok()) {
            err << "vexa-host: " << server_->Error() << "\n";
            return;
        }
        initStatus_ = server_->InitializeVEXAServer();
        running_ = initStatus_ == 0;
    }
    ~Session() {
        if (running_) {
            const DWORD status = server_->TerminateVEXAServer();
            if (status != 0) {
                Failed(*server_, err_, "TerminateVEXAServer", status);
            }
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // kExitDone when running, else the exit code with the reason printed.
    int Check() {
        if (!server_ || !server_->Ok()) {
            return kExitFailed;
        }
        return running_ ? kExitDone : Failed(*server_, err_, "InitializeVEXAServer", initStatus_);
    }
    ServerBinding& Server() { return *server_; }

private:
    std::ostream& err_;
    std::unique_ptr<ServerBinding> server_;
    DWORD initStatus_ = 0;
    bool running_ = false;
};

int List(ServerBinding& server, std::ostream& out, std::ostream& err) {
    char** names = nullptr;
    char** addresses = nullptr;
    DWORD status = server.GetDeviceList(&names, &addresses);
    if (status != 0) {
        return Failed(server, err, "GetDeviceList", status);
    }
    int result = kExitDone;
    for (std::size_t d = 0; names[d] != nullptr; ++d) {
        out << "device " << names[d] << "  address \"" << addresses[d] << "\"\n";
        char** tags = nullptr;
        char** items = nullptr;
        short* types = nullptr;
        short* access = nullptr;
        status = server.GetDeviceIOPointList(names[d], &tags, &items, &types, &access);
        if (status != 0) {
            result = Failed(server, err, std::string("GetDeviceIOPointList ") + names[d], status);
            continue;
        }
        for (std::size_t i = 0; tags[i] != nullptr; ++i) {
            out << "  " << tags[i] << "  " << items[i] << "  " << TypeName(static_cast<VARTYPE>(types[i])) << "  "
                << AccessText(access[i]) << "\n";
            CoTaskMemFree(tags[i]);
            CoTaskMemFree(items[i]);
        }
        CoTaskMemFree(tags);
        CoTaskMemFree(items);
        CoTaskMemFree(types);
        CoTaskMemFree(access);
    }
    for (std::size_t d = 0; names[d] != nullptr; ++d) {
        CoTaskMemFree(names[d]);
        CoTaskMemFree(addresses[d]);
    }
    CoTaskMemFree(names);
    CoTaskMemFree(addresses);
    out.flush();
    return result;
}

int ReadOne(ServerBinding& server, Point point, std::ostream& out, std::ostream& err) {
    if (int code = OpenForIo(server, point, err); code != kExitDone) {
        return code;
    }
    std::vector<BYTE> data(point.size);
    double time = 0;
    const DWORD status = server.Read(point.handle, data.data(), point.size, &time);
    PrintValue(out, server, point, data, time, status);
    return status == 0 ? kExitDone : Failed(server, err, "Read", status);
}

int WriteOne(ServerBinding& server, Point point, const std::string& text, std::ostream& out, std::ostream& err) {
    if (int code = OpenForIo(server, point, err); code != kExitDone) {
        return code;
    }
    const std::optional<std::vector<BYTE>> value = ParseValue(text, point.type);
    if (!value || value->size() != point.size) {
        return Usage(err, "\"" + text + "\" is not a value of type " + TypeName(point.type));
    }
    const DWORD status = server.Write(point.handle, value->data(), point.size);
    if (status != 0) {
        return Failed(server, err, "Write", status);
    }
    out << "wrote " << FormatValue(*value, point.type) << " to " << point.device << "  " << point.item << "  "
        << StatusText(server, status) << std::endl;
    return kExitDone;
}

int RunRegistration(const std::string& verb, const std::string& library, std::ostream& out, std::ostream& err) {
    ServerBinding binding(library);
    if (!binding.Ok()) {
        err << "vexa-host: " << binding.Error() << "\n";
        return kExitFailed;
    }
    const HRESULT result = verb == "register" ? binding.DllRegisterServer() : binding.DllUnregisterServer();
    if (result != 0) {
        err << "vexa-host: " << (verb == "register" ? "DllRegisterServer" : "DllUnregisterServer")
            << " failed: " << result << "\n";
        return kExitFailed;
    }
    out << verb << "ed " << library << std::endl;
    return kExitDone;
}

// A command: its verb and arguments. Checked before the server is bound.
using Command = std::vector<std::string>;

int RunCommand(ServerBinding& server, const Command& command, std::ostream& out, std::ostream& err,
               const std::atomic<bool>& stop) {
    const std::string& verb = command[0];
    if (verb == "list") {
        return List(server, out, err);
    }
    if (verb == "read") {
        return ReadOne(server, Point{command[1], command[2]}, out, err);
    }
    if (verb == "write") {
        return WriteOne(server, Point{command[1], command[2]}, command[3], out, err);
    }
    std::string why;
    const std::optional<AdviseOptions> options = ParseAdvise(command, 2, why);
    return AdviseAll(server, command[1], *options, out, err, stop);
}

// Empty when the command is well formed, else why not.
std::string CheckCommand(const Command& command) {
    static const std::map<std::string, std::size_t> arity{{"list", 1}, {"read", 3}, {"write", 4}, {"advise", 3}};
    if (command.empty()) {
        return "missing command";
    }
    const auto found = arity.find(command[0]);
    if (found == arity.end()) {
        return "unknown command \"" + command[0] + "\"";
    }
    const bool variadic = command[0] == "advise";
    if (variadic ? command.size() < found->second : command.size() != found->second) {
        return "wrong number of arguments for " + command[0];
    }
    std::string why;
    if (variadic && !ParseAdvise(command, 2, why)) {
        return why;
    }
    return {};
}

// The arguments after the server name, cut at every ";".
std::vector<Command> SplitCommands(const std::vector<std::string>& args) {
    std::vector<Command> commands(1);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == ";") {
            commands.emplace_back();
        } else {
            commands.back().push_back(args[i]);
        }
    }
    return commands;
}

}  // namespace

int RunHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const std::atomic<bool>& stop) {
    if (args.size() == 2 && (args[0] == "register" || args[0] == "unregister")) {
        return RunRegistration(args[0], args[1], out, err);
    }
    if (args.empty()) {
        return Usage(err, "missing arguments");
    }
    const std::vector<Command> commands = SplitCommands(args);
    for (const Command& command : commands) {
        if (const std::string why = CheckCommand(command); !why.empty()) {
            return Usage(err, why);
        }
    }
    Session session(args[0], err);
    if (int code = session.Check(); code != kExitDone) {
        return code;
    }
    for (const Command& command : commands) {
        if (int code = RunCommand(session.Server(), command, out, err, stop); code != kExitDone) {
            return code;
        }
    }
    return kExitDone;
}

}  // namespace qy::host
