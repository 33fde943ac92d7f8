/*
 * Turns the words of a command line into work on a device server and returns the exit code.
 * RunHost first looks for a command that names no server; otherwise it cuts the words at ";" and
 * checks all the commands before a Session loads and initialises the server. RunCommand then
 * carries them out in order in that one session and the first failure ends the run. Checking and
 * running parse the same words with the same functions, which is why RunCommand uses the parsed
 * results without testing them. The Session terminates the server on every way out of RunHost.
 */
#include "tools/vexa-host/host_commands.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "platform/com/oleauto.h"
#include "tools/vexa-host/host_advise.h"
#include "tools/vexa-host/host_devices.h"
#include "tools/vexa-host/host_points.h"
#include "hosts/binding/server_binding.h"
#include "tools/vexa-host/value_text.h"

namespace qy::host {
namespace {

const char* const kUsage =
    "usage: vexa-host servers                     the registered device servers\n"
    "       vexa-host register LIBRARY | unregister LIBRARY\n"
    "       vexa-host SERVER list\n"
    "       vexa-host SERVER read DEVICE ITEM [--count N] [--type VT_...]\n"
    "       vexa-host SERVER write DEVICE ITEM VALUE[,VALUE...] [--count N] [--type VT_...]\n"
    "       vexa-host SERVER advise DEVICE ITEM [ITEM...] [--rate MS] [--updates N] [--on-change]\n"
    "                                          [--count N] [--type VT_...]\n"
    "       vexa-host SERVER COMMAND ARGS... ';' COMMAND ARGS...   (one session, in order)\n"
    "       vexa-host --help\n"
    "SERVER is a name that \"vexa-host servers\" lists. ITEM is a configured tag of the device or an item string\n"
    "in the server's syntax; --count and --type make an item string of that many elements of that type.\n"
    "Commands after ';' run only while those before them succeed: the first that fails is named, and the ones\n"
    "after it are skipped. An advise that the server ends by itself (on a failure) ends the command with that\n"
    "advise's final status.\n";

// Returns the exit code so that a caller can report and leave in one statement.
int Usage(std::ostream& err, const std::string& why) {
    err << "vexa-host: " << why << "\n" << kUsage;
    return kExitUsage;
}

// Initialised on construction when the binding holds, terminated on destruction.
class Session {
public:
    // Can stop at three points, which Check tells apart afterwards: no launch path leaves server_
    // empty, a library that does not load leaves a binding that is not Ok, and a failed
    // initialisation leaves its status. The first two are reported here, the third by Check.
    Session(const std::string& serverName, std::ostream& err) : err_(err) {
        const std::string path = LaunchPath(serverName);
        if (path.empty()) {
            err << "vexa-host: no device server \"" << serverName << "\" is registered (no \"Launch\" value)";
            std::string names;
            for (const RegisteredServer& server : RegisteredServers()) {
                // The comma goes in front of each name but the first, which gives "A", "B".
                names += (names.empty() ? "" : ", ") + ("\"" + server.name + "\"");
            }
            err << (names.empty() ? "; none is registered: vexa-host register LIBRARY\n"
                                  : "; the registered servers: " + names + "\n");
            return;
        }
        server_ = std::make_unique<ServerBinding>(path);
        if (!server_->Ok()) {
            err << "vexa-host: " << server_->Error() << "\n";
            return;
        }
        initStatus_ = server_->InitializeVEXAServer();
        // Remembers that there is something to terminate; after a failed initialisation the
        // destructor does not call the server.
        running_ = initStatus_ == 0;
    }
    ~Session() {
        if (running_) {
            // A failure here is printed but cannot change the exit code, which is already decided.
            // The binding is destroyed after this body, so the library is still there for the
            // call.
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
        // Prints nothing, because the constructor has already given the reason.
        if (!server_ || !server_->Ok()) {
            return kExitFailed;
        }
        return running_ ? kExitDone : Failed(*server_, err_, "InitializeVEXAServer", initStatus_);
    }
    // To be called only after Check returned kExitDone: before that the pointer may be null.
    ServerBinding& Server() { return *server_; }

private:
    std::ostream& err_;
    std::unique_ptr<ServerBinding> server_;
    DWORD initStatus_ = 0;
    bool running_ = false;
};

// The configured rows of device that the server did not load (their tags are not among loaded), each with
// the status of its failure; kExitFailed when there is one.
int ListUnloadedItems(ServerBinding& server, const std::string& device, const std::vector<ItemRowText>& rows,
                      const std::vector<ConfiguredItem>& loaded, std::ostream& out, std::ostream& err) {
    int result = kExitDone;
    for (const ItemRowText& row : rows) {
        // Compares the tags letter by letter. For a device that did not load, loaded is empty and
        // all its rows are reported.
        const bool listed = std::any_of(loaded.begin(), loaded.end(),
                                        [&](const ConfiguredItem& item) { return item.tag == row.tag; });
        // The rows are those of the whole server, so the ones of other devices are passed over.
        if (row.device != device || listed) {
            continue;
        }
        // A status of 0 for an item the server does not list gives no reason, so a general text
        // takes its place.
        const DWORD load = ItemLoadStatus(server, row);
        const std::string why = load != 0 ? StatusText(server, load) : "the server did not load it";
        out << "  " << row.tag << "  " << row.item << "  " << row.type << "  not loaded: " << why << "\n";
        err << "vexa-host: item \"" << row.tag << "\" of device \"" << device << "\" did not load: " << why << "\n";
        result = kExitFailed;
    }
    return result;
}

// A device or item that did not load is listed with its load status, and makes the listing fail.
int List(ServerBinding& server, const std::string& serverName, std::ostream& out, std::ostream& err) {
    DWORD status = 0;
    const std::optional<std::vector<DeviceInfo>> devices = ListDevices(server, status);
    // No value means that the call failed, with its status. An empty list is a success and prints
    // nothing.
    if (!devices) {
        return Failed(server, err, "GetDeviceList", status);
    }
    // Read once, before the loop, and compared with what the server loaded for each device.
    const std::vector<ItemRowText> rows = ReadItemRows(serverName);
    int result = kExitDone;
    for (const DeviceInfo& device : *devices) {
        out << "device " << device.name << "  address \"" << device.address << "\"";
        std::vector<ConfiguredItem> loaded;
        // The device's line is finished with the reason, and loaded stays empty, so its configured
        // items are listed as not loaded below.
        if (const DWORD load = LoadStatus(server, device.name); load != 0) {
            out << "  not loaded: " << StatusText(server, load) << "\n";
            err << "vexa-host: device \"" << device.name << "\" did not load: " << StatusText(server, load) << "\n";
            result = kExitFailed;
        } else if (std::optional<std::vector<ConfiguredItem>> items = ListItems(server, device.name, status)) {
            out << "\n";
            loaded = std::move(*items);
            for (const ConfiguredItem& item : loaded) {
                out << "  " << item.tag << "  " << item.item << "  " << TypeName(item.type) << "  "
                    << AccessText(item.access) << "\n";
            }
        } else {
            out << "\n";
            result = Failed(server, err, "GetDeviceIOPointList " + device.name, status);
            // Without the server's list every configured item would look as if it had not loaded,
            // so the comparison is left out for this device. The other devices are still listed.
            continue;
        }
        if (ListUnloadedItems(server, device.name, rows, loaded, out, err) != kExitDone) {
            // Result is set on a failure and never back to kExitDone, so one bad device or item
            // fails the whole listing.
            result = kExitFailed;
        }
    }
    out.flush();
    return result;
}

int ReadOne(ServerBinding& server, const std::string& serverName, Point point, std::ostream& out,
            std::ostream& err) {
    // The point is this function's own copy; opening it supplies the handle and size used below.
    if (int code = OpenForIo(server, serverName, point, err); code != kExitDone) {
        return code;
    }
    std::vector<BYTE> data(point.size);
    double time = 0;
    const DWORD status = server.Read(point.handle, data.data(), point.size, &time);
    // Printed for a failed read as well, with its status; the failure then goes to the error
    // output and the exit code.
    PrintValue(out, server, point, data, time, status);
    return status == 0 ? kExitDone : Failed(server, err, "Read", status);
}

int WriteOne(ServerBinding& server, const std::string& serverName, Point point, const std::string& text,
             std::ostream& out, std::ostream& err) {
    // Must come before the value is parsed: the text is read by the point's type and count, which
    // for a configured tag are not on the command line.
    if (int code = OpenForIo(server, serverName, point, err); code != kExitDone) {
        return code;
    }
    std::string why;
    const std::optional<std::vector<BYTE>> value = ParseValues(text, point.type, point.count, why);
    // Write is told point.size bytes, so a value of another length must not get there. The server
    // is already running here, but nothing has been written.
    if (!value || value->size() != point.size) {
        return Usage(err, why);
    }
    const DWORD status = server.Write(point.handle, value->data(), point.size);
    if (status != 0) {
        return Failed(server, err, "Write", status);
    }
    // Shows the parsed bytes turned back into text, so the line tells what was sent and not what
    // was typed.
    out << "wrote " << FormatValues(*value, point.type, point.count) << " to " << point.device << "  " << point.item
        << "  " << StatusText(server, status) << std::endl;
    return kExitDone;
}

// The names of the servers whose "Launch" is the library at path.
std::vector<std::string> ServersOf(const std::string& library) {
    std::vector<std::string> names;
    std::error_code error;
    for (const RegisteredServer& server : RegisteredServers()) {
        // Compares the files and not the spelling, so a relative path or a symbolic link finds the
        // server as well. With the error argument a file that does not exist counts as different
        // instead of throwing.
        if (!server.launch.empty() && std::filesystem::equivalent(server.launch, library, error)) {
            names.push_back(server.name);
        }
    }
    return names;
}

int RunRegistration(const std::string& verb, const std::string& library, std::ostream& out, std::ostream& err) {
    // Loads the library without initialising the server, which registering does not need.
    ServerBinding binding(library);
    if (!binding.Ok()) {
        err << "vexa-host: " << binding.Error() << "\n";
        return kExitFailed;
    }
    const bool registering = verb == "register";
    // Who the library is: its key's name, read back after registering, or before the key goes.
    std::vector<std::string> names = registering ? std::vector<std::string>{} : ServersOf(library);
    const HRESULT result = registering ? binding.DllRegisterServer() : binding.DllUnregisterServer();
    // Anything but 0 counts as a failure, so S_FALSE, a success code to COM, does too.
    if (result != 0) {
        err << "vexa-host: " << (registering ? "DllRegisterServer" : "DllUnregisterServer") << " failed: " << result
            << "\n";
        return kExitFailed;
    }
    if (registering) {
        names = ServersOf(library);
    }
    // The verb is "register" or "unregister", so this makes "registered" or "unregistered".
    out << verb << "ed";
    for (const std::string& name : names) {
        out << " \"" << name << "\"";
    }
    out << " " << library << std::endl;
    return kExitDone;
}

// With nothing registered it prints nothing and still succeeds. A key that holds just a
// configuration library is listed with "(none)" for its launch path.
int ListServers(std::ostream& out) {
    for (const RegisteredServer& server : RegisteredServers()) {
        out << server.name << "  launch " << (server.launch.empty() ? "(none)" : server.launch);
        if (!server.configuration.empty()) {
            out << "  configuration " << server.configuration;
        }
        out << "\n";
    }
    out.flush();
    return kExitDone;
}

// A command: its verb and arguments. Checked before the server is bound.
using Command = std::vector<std::string>;

// The words of a read or write (device, item and the value) and its item shape.
struct IoArgs {
    std::vector<std::string> words;
    ItemShape shape;
};

// Used twice for a command, to check it and to run it, so it must give the same answer for the
// same words.
std::optional<IoArgs> ParseIo(const Command& command, std::string& why) {
    IoArgs io;
    for (std::size_t i = 1; i < command.size(); ++i) {
        if (const std::optional<bool> taken = TakeShapeOption(command, i, io.shape, why)) {
            if (!*taken) {
                return std::nullopt;
            }
        } else if (command[i].rfind("--", 0) == 0) {
            // Two dashes make an option, so a value such as -5 with one dash is kept as a word.
            why = "unknown option " + command[i] + " for " + command[0];
            return std::nullopt;
        } else {
            io.words.push_back(command[i]);
        }
    }
    // The verb is not among the words: "write PLC1 Tank 5" leaves three, a read leaves two.
    if (io.words.size() != (command[0] == "read" ? 2u : 3u)) {
        why = "wrong number of arguments for " + command[0];
        return std::nullopt;
    }
    return io;
}

// Expects a command that CheckCommand has passed; with any other, the unchecked uses of the parsed
// results below would be undefined.
int RunCommand(ServerBinding& server, const std::string& serverName, const Command& command, std::ostream& out,
               std::ostream& err, const std::atomic<bool>& stop) {
    const std::string& verb = command[0];
    std::string why;
    if (verb == "list") {
        return List(server, serverName, out, err);
    }
    if (verb == "read" || verb == "write") {
        const IoArgs io = *ParseIo(command, why);
        Point point{io.words[0], io.words[1], io.shape};
        return verb == "read" ? ReadOne(server, serverName, point, out, err)
                              : WriteOne(server, serverName, point, io.words[2], out, err);
    }
    // What is neither a list, a read nor a write can only be an advise here. Word 1 is the device,
    // so the items and options start at word 2.
    const std::optional<AdviseOptions> options = ParseAdvise(command, 2, why);
    return AdviseAll(server, serverName, command[1], *options, out, err, stop);
}

// Empty when the command is well formed, else why not.
std::string CheckCommand(const Command& command) {
    if (command.empty()) {
        return "missing command";
    }
    const std::string& verb = command[0];
    std::string why;
    if (verb == "list") {
        return command.size() == 1 ? "" : "list takes no arguments";
    }
    if (verb == "read" || verb == "write") {
        // An empty text stands for success, so why is returned only when the parse failed.
        return ParseIo(command, why) ? "" : why;
    }
    if (verb == "advise") {
        // Makes sure that the device word exists, since RunCommand reads it without looking. The
        // parse then finds out whether a real item is among the rest and not just options.
        if (command.size() < 3) {
            return "wrong number of arguments for advise";
        }
        return ParseAdvise(command, 2, why) ? "" : why;
    }
    return "unknown command \"" + verb + "\"";
}

// The arguments after the server name, cut at every ";".
std::vector<Command> SplitCommands(const std::vector<std::string>& args) {
    // Starts with one empty command, so a server name alone gives "missing command", and so does a
    // ";" at the end. "SERVER list ; read D I" gives two commands, one word and three words long.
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

// In a sequence of commands, names the one that failed (first is 1) and the ones skipped after it.
void ReportSequenceEnd(const std::vector<Command>& commands, std::size_t failed, std::ostream& err) {
    // A single command has already reported its own error and needs no place in a sequence.
    if (commands.size() < 2) {
        return;
    }
    std::string words;
    for (const std::string& word : commands[failed]) {
        words += (words.empty() ? "" : " ") + word;
    }
    err << "vexa-host: command " << failed + 1 << " of " << commands.size() << " (" << words << ") failed";
    // failed counts from 0: with 4 commands and failed at 1, the line says "command 2 of 4" and 4
    // - 1 - 1 = 2 are skipped.
    const std::size_t skipped = commands.size() - failed - 1;
    if (skipped > 0) {
        err << "; the " << skipped << (skipped == 1 ? " command" : " commands") << " after it skipped";
    }
    err << "\n";
}

// The commands that name no server, by their first word.
using HostCommand = std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)>;

// Built on the first call and kept, so the iterators that RunHost compares belong to the same map.
const std::map<std::string, HostCommand>& HostCommands() {
    static const std::map<std::string, HostCommand> commands{
        {"servers", [](const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
             // The command word itself is args[0], so a size of 1 means that nothing follows it.
             return args.size() == 1 ? ListServers(out) : Usage(err, "servers takes no arguments");
         }},
        {"register", [](const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
             return args.size() == 2 ? RunRegistration(args[0], args[1], out, err)
                                     : Usage(err, "register takes the library's path");
         }},
        {"unregister", [](const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
             return args.size() == 2 ? RunRegistration(args[0], args[1], out, err)
                                     : Usage(err, "unregister takes the library's path");
         }},
        {"--help", [](const std::vector<std::string>&, std::ostream& out, std::ostream&) {
             out << kUsage;
             return kExitDone;
         }},
    };
    return commands;
}

}  // namespace

int RunHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const std::atomic<bool>& stop) {
    if (args.empty()) {
        return Usage(err, "missing arguments");
    }
    // The other spellings of help are turned into the one the map knows. These words are looked up
    // before any server name, so a server called "servers" could not be reached.
    const std::string first = args[0] == "-h" || args[0] == "help" ? "--help" : args[0];
    if (const auto found = HostCommands().find(first); found != HostCommands().end()) {
        return found->second(args, out, err);
    }
    const std::vector<Command> commands = SplitCommands(args);
    // The whole line is checked before the server is touched, so a mistake in the third command
    // keeps the first two, which may be writes, from running.
    for (const Command& command : commands) {
        if (const std::string why = CheckCommand(command); !why.empty()) {
            return Usage(err, why);
        }
    }
    // Lives until RunHost returns, so the commands share one initialised server.
    Session session(args[0], err);
    if (int code = session.Check(); code != kExitDone) {
        return code;
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // The code of the failed command becomes that of the program, and the commands after it
        // are not run.
        if (int code = RunCommand(session.Server(), args[0], commands[i], out, err, stop); code != kExitDone) {
            ReportSequenceEnd(commands, i, err);
            return code;
        }
    }
    return kExitDone;
}

}  // namespace qy::host
