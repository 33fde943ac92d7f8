/*
 * Turns one command line into a listing or change of the configuration database, and into an exit
 * code. RunMoxl handles help, register, use and the lone path itself and passes the rest to
 * RunTable, which finds the command in a static table, has Parse check the arguments against that
 * entry and calls its body. A body converts option texts to row fields, works through a ConfigRows
 * of its own and prints the outcome. Bad arguments travel up as UsageError and refused rows as
 * RowError; RunTable turns both into messages. RunMoxl keeps COM initialised around every path
 * that makes a ConfigRows.
 */
#include "tools/moxl-create/moxl_commands.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "framework/api/vexa_api.h"
#include "platform/com/com_api.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/win32/registry.h"
#include "tools/moxl-create/config_rows.h"
#include "tools/vexa-host/value_text.h"

namespace qy::moxltool {
namespace {

// Kept by hand beside the table in TheCommands: a new command or option has to be entered in both,
// since Parse checks only against the table.
const char* const kUsage =
    "usage: moxl-create PATH                     create an empty configuration database, make it the active one\n"
    "                                            and register the database's objects\n"
    "       moxl-create use PATH                 make an existing database the active one\n"
    "       moxl-create register                 register the database's objects only\n"
    "       moxl-create server list\n"
    "       moxl-create server add SERVER [--launch LIBRARY]\n"
    "       moxl-create server remove SERVER\n"
    "       moxl-create list SERVER              its resources, devices and items\n"
    "       moxl-create resource list SERVER\n"
    "       moxl-create resource add SERVER NAME [--settings TEXT]\n"
    "       moxl-create resource change SERVER NAME [--name NEW] [--settings TEXT]\n"
    "       moxl-create resource remove SERVER NAME\n"
    "       moxl-create device list SERVER\n"
    "       moxl-create device add SERVER NAME --resource NAME [--address TEXT] [--settings TEXT]\n"
    "                                          [--protocol TEXT] [--rate MS]\n"
    "       moxl-create device change SERVER NAME [--name NEW] [--resource NAME] [--address TEXT]\n"
    "                                          [--settings TEXT] [--protocol TEXT] [--rate MS]\n"
    "       moxl-create device remove SERVER NAME    (its items too)\n"
    "       moxl-create item list SERVER [DEVICE]\n"
    "       moxl-create item add SERVER DEVICE NAME --address TEXT --type VT_... [--count N]\n"
    "                                          [--access 0|2] [--rate MS] [--on-change]\n"
    "       moxl-create item change SERVER DEVICE NAME [--name NEW] [--address TEXT] [--type VT_...]\n"
    "                                          [--count N] [--access 0|2] [--rate MS]\n"
    "                                          [--on-change | --no-on-change]\n"
    "       moxl-create item remove SERVER DEVICE NAME\n"
    "The active database is the one the registry value \"Active MOXL\" names. Settings texts are stored as\n"
    "given: a serial resource \"Port=/dev/ttyUSB0;BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=1000\",\n"
    "a device the settings text of its server's protocol. Access 2 is read/write, 0 read-only.\n";

// The arguments of one command: the words in order and the options by name.
struct Parsed {
    std::vector<std::string> words;
    // Keyed by the option as typed, dashes included, so lookups use "--name" and not "name".
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    // An option that was not given yields nullopt, while one given as "" yields an empty text. The
    // change commands depend on that difference: the first leaves a field alone, the second
    // empties it.
    std::optional<std::string> Value(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    bool Flag(const std::string& name) const { return flags.count(name) != 0; }
};

// Marks a mistake in the command line itself. RunTable answers it with the usage text and
// kExitUsage, whereas a RowError gives only its sentence and kExitFailed.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command: its words after the noun and verb, the options that take a value, the flags, and the body.
struct CommandDef {
    // The table fills these members by position, so their order is part of every entry. The
    // accepted word count runs from words to words + optionalWords: "item list" with {1, 1} takes
    // a server, or a server and a device.
    std::size_t words;
    std::size_t optionalWords;
    std::set<std::string> valueOptions;
    std::set<std::string> flagOptions;
    std::function<int(const Parsed&, std::ostream&)> run;
};

// Reads args from index from onward, past the noun and verb, and checks them against def. Words
// and options may be mixed in any order. Only the number of words and the option names are checked
// here; the values are judged later by Number, Access and ItemOptions.
Parsed Parse(const std::vector<std::string>& args, std::size_t from, const CommandDef& def,
             const std::string& command) {
    Parsed parsed;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only a leading "--" makes an option, so "-5" is a plain word. A word that itself starts
        // with "--" can be passed only as the value of an option.
        if (arg.rfind("--", 0) != 0) {
            parsed.words.push_back(arg);
        } else if (def.valueOptions.count(arg) != 0) {
            if (i + 1 >= args.size()) {
                throw UsageError(arg + " needs a value");
            }
            // The next argument is taken whatever it looks like, so a settings text may begin with
            // "--". Advancing i here keeps the loop from reading the value again as a word. An
            // option given twice keeps its last value.
            parsed.values[arg] = args[++i];
        } else if (def.flagOptions.count(arg) != 0) {
            parsed.flags.insert(arg);
        } else {
            throw UsageError("unknown option " + arg + " for " + command);
        }
    }
    // Checked after the loop because options may stand between the words, so the count is final
    // only at the end.
    if (parsed.words.size() < def.words || parsed.words.size() > def.words + def.optionalWords) {
        throw UsageError("wrong number of arguments for " + command);
    }
    return parsed;
}

std::string NumberText(double value) {
    char text[32];
    // Fifteen significant digits print the largest limit in use as 2147483647, where plain %g
    // would give 2.14748e+09, and still show 0.1 as 0.1. The longest such text, with sign, point
    // and exponent, fits well within the 32 bytes.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Converts an option's text to T within least..most, both ends allowed. An absent option stays
// absent, so the caller can tell "not given" from 0; text that is not entirely a number in range
// throws UsageError.
template <class T>
std::optional<T> Number(const std::optional<std::string>& text, const std::string& option, T least, T most) {
    if (!text) {
        return std::nullopt;
    }
    T value{};
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The end test refuses trailing text: "100ms" parses as 100 but stops at the "m". With T =
    // LONG it also refuses "1.5", which T = double accepts. The range tests are written negated so
    // that a NaN, for which every comparison is false, is refused as well.
    if (text->empty() || error != std::errc{} || end != text->data() + text->size() || !(value >= least) ||
        !(value <= most)) {
        throw UsageError(option + " takes a number from " + NumberText(least) + " to " + NumberText(most) +
                         ", not \"" + *text + "\"");
    }
    return value;
}

// Accepts the two stored numbers and also the words "read" and "read/write"; anything else, 1
// included, throws UsageError.
std::optional<SHORT> Access(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    if (*text == "0" || *text == "read") {
        return SHORT{0};
    }
    if (*text == "2" || *text == "read/write") {
        return SHORT{2};
    }
    throw UsageError("--access takes 2 (read/write) or 0 (read-only), not \"" + *text + "\"");
}

// Copies only what was given, leaving the other fields unset for ConfigRows to skip. It serves
// both add and change: "device add" does not list --name among its options, so Parse has already
// refused it there and the name field stays unset.
DeviceFields DeviceOptions(const Parsed& p) {
    DeviceFields fields;
    fields.name = p.Value("--name");
    fields.resource = p.Value("--resource");
    fields.address = p.Value("--address");
    fields.settings = p.Value("--settings");
    fields.protocol = p.Value("--protocol");
    fields.rate = Number<LONG>(p.Value("--rate"), "--rate", 0, 0x7FFFFFFF);
    return fields;
}

// Shared by "item add" and "item change", so nothing is required or defaulted here; "item add"
// does that itself afterwards.
ItemFields ItemOptions(const Parsed& p) {
    ItemFields fields;
    fields.name = p.Value("--name");
    fields.address = p.Value("--address");
    if (const std::optional<std::string> type = p.Value("--type")) {
        const std::optional<VARTYPE> number = host::ParseTypeName(*type);
        if (!number || *number == VT_EMPTY) {
            throw UsageError("--type takes a type name such as VT_UI2, VT_I4 or VT_R4, not \"" + *type + "\"");
        }
        // The name is made again from the parsed number instead of storing the user's text, so
        // type and typeNumber are set together and describe the same type.
        fields.type = host::TypeName(*number);
        fields.typeNumber = *number;
    }
    fields.count = Number<LONG>(p.Value("--count"), "--count", 1, 0x7FFFFFFF);
    fields.access = Access(p.Value("--access"));
    // Parsed as a double, so fractions of a millisecond are accepted, unlike a device's
    // whole-number rate. The upper limit of 86400000 ms is 24 hours.
    fields.rate = Number<double>(p.Value("--rate"), "--rate", 0.0, 86400000.0);
    if (p.Flag("--on-change") && p.Flag("--no-on-change")) {
        throw UsageError("--on-change and --no-on-change exclude each other");
    }
    // Three outcomes: --on-change gives true, --no-on-change gives false, and neither leaves the
    // field unset so that a change command does not touch it.
    if (p.Flag("--on-change") || p.Flag("--no-on-change")) {
        fields.onChange = p.Flag("--on-change");
    }
    return fields;
}

void PrintResource(std::ostream& out, const ResourceRow& r) {
    out << "resource " << r.name << "  settings " << Quoted(r.settings) << "\n";
}

void PrintDevice(std::ostream& out, const DeviceRow& d) {
    out << "device " << d.name << "  resource " << d.resource << "  address " << Quoted(d.address) << "  settings "
        << Quoted(d.settings);
    // Protocol and rate appear only when they hold something; a rate of 0 is left out of the line.
    if (!d.protocol.empty()) out << "  protocol " << Quoted(d.protocol);
    if (d.rate != 0) out << "  rate " << d.rate << " ms";
    out << "\n";
}

void PrintItem(std::ostream& out, const ItemRow& i) {
    out << "item " << i.device << "  " << i.name << "  address " << Quoted(i.address) << "  " << i.type << "  count "
        << i.count << "  " << host::AccessText(i.access) << "  rate " << NumberText(i.rate) << " ms"
        << (i.onChange ? "  on change" : "") << "\n";
}

// Looks up the library registered for the server under the local machine key. Any registry
// failure, a missing key among them, comes back as an empty path and not as an error.
std::string LaunchPathOf(const std::string& server) {
    std::string path;
    const std::string key = std::string(QY_VEXA_SERVERS_KEY) + "\\" + server;
    return RegGetString(HKEY_LOCAL_MACHINE, key, QY_VEXA_LAUNCH_VALUE, path) == 0 ? path : std::string();
}

int Register(std::ostream& out, std::ostream& err) {
    if (FAILED(moxl::RegisterClasses())) {
        err << "moxl-create: cannot register the configuration database objects\n";
        return kExitFailed;
    }
    out << "registered the configuration database objects\n";
    return kExitDone;
}

// Creates a database at path (create) or names an existing one (use) as the active one, and registers the
// objects.
int MakeActive(const std::string& path, bool create, std::ostream& out, std::ostream& err) {
    std::string active;
    try {
        // The objects are registered first because ConfigRows works through them.
        if (!create && SUCCEEDED(moxl::RegisterClasses())) {
            // Made only for its check: a constructor that throws leaves through the catch below
            // before SetActiveDatabase runs, so the previous active database stays in force. The
            // inner block closes the database again before it is made active.
            ConfigRows opened(path);  // refuses a file that is not a configuration database
        }
        active = create ? moxl::CreateActiveDatabase(path) : moxl::SetActiveDatabase(path);
    } catch (const std::exception& error) {
        err << "moxl-create: " << error.what() << "\n";
        return kExitFailed;
    }
    // For a new database this is the first registration. A failure here is reported after the
    // active database has already been set, and that setting is not undone.
    if (FAILED(moxl::RegisterClasses())) {
        err << "moxl-create: cannot register the configuration database objects\n";
        return kExitFailed;
    }
    out << active << "\n";
    return kExitDone;
}

using Commands = std::map<std::string, CommandDef>;

// Every command of the tool, by "noun verb" (or the lone word).
const Commands& TheCommands() {
    // Built on the first call and kept for the life of the process, so the references and
    // iterators RunTable takes from it stay valid. The bodies capture nothing and get all their
    // input through Parsed.
    static const Commands commands{
        {"server list", {0, 0, {}, {}, [](const Parsed&, std::ostream& out) {
             ConfigRows db;
             for (const ServerRow& s : db.Servers()) {
                 out << "server " << s.name << "  launch " << (s.launchPath.empty() ? "(none)" : s.launchPath) << "\n";
             }
             return kExitDone;
         }}},
        {"server add", {1, 0, {"--launch"}, {}, [](const Parsed& p, std::ostream& out) {
             const std::string& server = p.words[0];
             // An explicit --launch wins, even an empty one; the registry supplies the path only
             // when the option is absent.
             const std::string launch = p.Value("--launch").value_or(LaunchPathOf(server));
             // The temporary ConfigRows opens the database for this one call and closes it at the
             // end of the statement. A refusal throws, so the confirmation below is printed only
             // after the change went through. The other changing commands follow the same pattern.
             ConfigRows().AddServer(server, launch);
             out << "added server " << server << "  launch " << (launch.empty() ? "(none: not registered)" : launch)
                 << "\n";
             return kExitDone;
         }}},
        {"server remove", {1, 0, {}, {}, [](const Parsed& p, std::ostream& out) {
             ConfigRows().RemoveServer(p.words[0]);
             out << "removed server " << p.words[0] << "\n";
             return kExitDone;
         }}},
        {"list", {1, 0, {}, {}, [](const Parsed& p, std::ostream& out) {
             ConfigRows db;
             const std::string& server = p.words[0];
             // An unknown server ends the command here with a RowError, before any line is
             // printed.
             db.RequireServer(server);
             for (const ResourceRow& r : db.Resources(server)) PrintResource(out, r);
             for (const DeviceRow& d : db.Devices(server)) PrintDevice(out, d);
             // The empty device name asks for the items of every device of the server.
             for (const ItemRow& i : db.Items(server, "")) PrintItem(out, i);
             return kExitDone;
         }}},
        {"resource list", {1, 0, {}, {}, [](const Parsed& p, std::ostream& out) {
             ConfigRows db;
             db.RequireServer(p.words[0]);
             for (const ResourceRow& r : db.Resources(p.words[0])) PrintResource(out, r);
             return kExitDone;
         }}},
        {"resource add", {2, 0, {"--settings"}, {}, [](const Parsed& p, std::ostream& out) {
             ConfigRows().AddResource(p.words[0], p.words[1], p.Value("--settings").value_or(""));
             out << "added resource " << p.words[1] << " to " << p.words[0] << "\n";
             return kExitDone;
         }}},
        {"resource change", {2, 0, {"--name", "--settings"}, {}, [](const Parsed& p, std::ostream& out) {
             // Absent options are passed on as nullopt, so with only --name given the settings
             // stay as they are.
             ConfigRows().ChangeResource(p.words[0], p.words[1], p.Value("--name"), p.Value("--settings"));
             out << "changed resource " << p.words[1] << " of " << p.words[0] << "\n";
             return kExitDone;
         }}},
        {"resource remove", {2, 0, {}, {}, [](const Parsed& p, std::ostream& out) {
             ConfigRows().RemoveResource(p.words[0], p.words[1]);
             out << "removed resource " << p.words[1] << " from " << p.words[0] << "\n";
             return kExitDone;
         }}},
        {"device list", {1, 0, {}, {}, [](const Parsed& p, std::ostream& out) {
             ConfigRows db;
             db.RequireServer(p.words[0]);
             for (const DeviceRow& d : db.Devices(p.words[0])) PrintDevice(out, d);
             return kExitDone;
         }}},
        {"device add", {2, 0, {"--resource", "--address", "--settings", "--protocol", "--rate"}, {},
                        [](const Parsed& p, std::ostream& out) {
                            // DeviceOptions is evaluated before AddDevice is entered, so a bad
                            // --rate throws before any row is written.
                            ConfigRows().AddDevice(p.words[0], p.words[1], DeviceOptions(p));
                            out << "added device " << p.words[1] << " to " << p.words[0] << "\n";
                            return kExitDone;
                        }}},
        {"device change", {2, 0, {"--name", "--resource", "--address", "--settings", "--protocol", "--rate"}, {},
                           [](const Parsed& p, std::ostream& out) {
                               ConfigRows().ChangeDevice(p.words[0], p.words[1], DeviceOptions(p));
                               out << "changed device " << p.words[1] << " of " << p.words[0] << "\n";
                               return kExitDone;
                           }}},
        {"device remove", {2, 0, {}, {}, [](const Parsed& p, std::ostream& out) {
             const std::size_t items = ConfigRows().RemoveDevice(p.words[0], p.words[1]);
             out << "removed device " << p.words[1] << " and its " << items << " item(s) from " << p.words[0] << "\n";
             return kExitDone;
         }}},
        {"item list", {1, 1, {}, {}, [](const Parsed& p, std::ostream& out) {
             ConfigRows db;
             const std::string device = p.words.size() > 1 ? p.words[1] : "";
             db.RequireServer(p.words[0]);
             // Only a named device is checked, because the empty name stands for all devices and
             // matches no row of its own.
             if (!device.empty()) db.RequireDevice(p.words[0], device);
             for (const ItemRow& i : db.Items(p.words[0], device)) PrintItem(out, i);
             return kExitDone;
         }}},
        {"item add", {3, 0, {"--address", "--type", "--count", "--access", "--rate"}, {"--on-change"},
                      [](const Parsed& p, std::ostream& out) {
                          // The options are converted and checked before a ConfigRows exists, so
                          // an incomplete command is answered with the usage text without opening
                          // the database.
                          ItemFields fields = ItemOptions(p);
                          if (!fields.address || fields.address->empty() || !fields.type) {
                              throw UsageError("an item needs --address TEXT and --type VT_...");
                          }
                          // A new row says what it is: one element, read-only, no rate, every update.
                          fields.count = fields.count.value_or(1);
                          fields.access = fields.access.value_or(0);
                          fields.rate = fields.rate.value_or(0.0);
                          fields.onChange = fields.onChange.value_or(false);
                          ConfigRows().AddItem(p.words[0], p.words[1], p.words[2], fields);
                          out << "added item " << p.words[2] << " to device " << p.words[1] << " of " << p.words[0]
                              << "\n";
                          return kExitDone;
                      }}},
        {"item change", {3, 0, {"--name", "--address", "--type", "--count", "--access", "--rate"},
                         {"--on-change", "--no-on-change"}, [](const Parsed& p, std::ostream& out) {
                             // No defaults are filled in here, unlike "item add": a field without
                             // an option must stay unset, or changing one field would reset the
                             // others.
                             ConfigRows().ChangeItem(p.words[0], p.words[1], p.words[2], ItemOptions(p));
                             out << "changed item " << p.words[2] << " of device " << p.words[1] << " of "
                                 << p.words[0] << "\n";
                             return kExitDone;
                         }}},
        {"item remove", {3, 0, {}, {}, [](const Parsed& p, std::ostream& out) {
             ConfigRows().RemoveItem(p.words[0], p.words[1], p.words[2]);
             out << "removed item " << p.words[2] << " from device " << p.words[1] << " of " << p.words[0] << "\n";
             return kExitDone;
         }}},
    };
    return commands;
}

// Words that need a verb after them. RunMoxl also consults this set, so that a noun typed alone is
// not taken for the path of a new database.
const std::set<std::string> kNouns{"server", "resource", "device", "item"};

int Usage(std::ostream& err, const std::string& why) {
    err << "moxl-create: " << why << "\n" << kUsage;
    return kExitUsage;
}

// Requires at least one argument, which RunMoxl has checked. No UsageError, RowError or other
// std::exception leaves this function, so RunMoxl goes on to its CoUninitialize.
int RunTable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const bool noun = kNouns.count(args[0]) != 0;
    if (noun && args.size() < 2) {
        return Usage(err, args[0] + " needs a verb (list, add, change or remove)");
    }
    // "device add S D" gives the command "device add" and parsing starts at index 2, leaving the
    // words S and D; "list S" gives "list" and starts at index 1.
    const std::string command = noun ? args[0] + " " + args[1] : args[0];
    const auto found = TheCommands().find(command);
    if (found == TheCommands().end()) {
        return Usage(err, "unknown command \"" + command + "\"");
    }
    try {
        const Parsed parsed = Parse(args, noun ? 2 : 1, found->second, command);
        return found->second.run(parsed, out);
    } catch (const UsageError& error) {
        // UsageError and RowError are caught ahead of std::exception, their base, which would
        // otherwise take them and lose the separate wording and exit code.
        return Usage(err, error.what());
    } catch (const RowError& error) {
        err << "moxl-create: " << error.what() << "\n";
    } catch (const std::exception& error) {
        err << "moxl-create: the configuration database refused the change: " << error.what() << "\n";
    }
    return kExitFailed;
}

}  // namespace

int RunMoxl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return Usage(err, "missing arguments");
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << kUsage;
        return kExitDone;
    }
    // Must come before the lone-path test below, which would otherwise create a database called
    // "register".
    if (args[0] == "register" && args.size() == 1) {
        return Register(out, err);
    }
    // Without this test a bare "use" would reach the lone-path branch and become the name of a new
    // database.
    if (args[0] == "use" && args.size() != 2) {
        return Usage(err, "use takes the database's path");
    }
    // A single word that is neither a noun nor a command is the path to create. A file whose name
    // is also a command, such as "list", has to be written with a directory, as "./list". Two or
    // more words go to the table instead, where an unknown first word is reported.
    if (args.size() == 1 && kNouns.count(args[0]) == 0 && TheCommands().count(args[0]) == 0) {
        return MakeActive(args[0], true, out, err);
    }
    // FAILED lets S_FALSE through, which means COM was already initialised on this thread; that
    // case needs the matching CoUninitialize too.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        err << "moxl-create: cannot initialise COM\n";
        return kExitFailed;
    }
    // Each ConfigRows lives inside these calls, so its objects are released before COM is shut
    // down on the next line.
    const int code = args[0] == "use" ? MakeActive(args[1], false, out, err) : RunTable(args, out, err);
    CoUninitialize();
    return code;
}

}  // namespace qy::moxltool
