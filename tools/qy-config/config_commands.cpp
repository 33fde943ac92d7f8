/*
 * Turns a command line into calls on a server's configuration library and prints what they give
 * back. RunConfigTool takes out the dialog options, --db and --help, then hands the remaining
 * words to SelfRegistration or to ServerCommand. ServerCommand picks an entry from the table in
 * Commands(), connects the library with RegisterServer, runs the entry through RunCommand or
 * ListControls and disconnects with Uninitialize. The table's functions return the library's
 * DWORD, where 0 is success, and print their output just in that case.
 */
#include "tools/qy-config/config_commands.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "framework/api/server_registry_keys.h"
#include "platform/com/com_api.h"
#include "platform/com/dispatch.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/win32/registry.h"
#include "platform/win32/registry_file_io.h"
#include "tools/qy-config/config_binding.h"
#include "tools/qy-config/dialog_services.h"

namespace qy::cfgtool {
namespace {

const char* const kUsage =
    "usage: qy-config register LIBRARY          register a configuration library (its \"Configuration\" value)\n"
    "       qy-config unregister LIBRARY\n"
    "       qy-config SERVER COMMAND [ARGS] [--db PATH] [--set CONTROL=value]... [--ok | --cancel]\n"
    "commands:\n"
    "       resources | devices | items DEVICE     list the server's records\n"
    "       register-resource | edit-resource NAME | unregister-resource NAME\n"
    "       register-device | edit-device NAME | unregister-device NAME\n"
    "       register-item DEVICE | edit-item DEVICE ITEM | unregister-item DEVICE ITEM\n"
    "       duplicate-item DEVICE ITEM COUNT\n"
    "       unregister-server | procedures\n"
    "       controls DIALOG-COMMAND [ARGS]          list the controls of a dialog (register-device, edit-item D I;\n"
    "                                               resource, device, item DEVICE for the register commands):\n"
    "                                               number, label, kind, value and choices, tab-separated\n"
    "The server's configuration library is found through its registry value \"Configuration\"; the database is\n"
    "the one --db names, else the registry value \"Active MOXL\".\n"
    "Register and edit open the library's dialog: in a window when a display is there and no dialog option is\n"
    "given; otherwise without a window, giving each control named by --set (its number or its label) the value,\n"
    "then pressing OK (--ok, the default) or Cancel (--cancel). A group of radio buttons is set by its label and\n"
    "the choice's text (--set \"Parity=Even\"). The messages the dialog shows are printed; a value the control\n"
    "does not hold exactly as given (a read-only or disabled control, a character it refuses, a text too long),\n"
    "or a dialog that refuses the values, cancels the dialog: nothing is written and qy-config exits non-zero.\n";

const char* const kDialogOptionsMisplaced =
    "--set, --ok and --cancel go with the commands that open a dialog (register-*, edit-*)";

// RunConfigTool catches this ahead of std::exception, from which it descends, so that a misread
// command line ends with the usage text and exit code 2 instead of 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A code without a case comes out as "failed"; ServerCommand prints the number beside the text, so
// the code itself still reaches the user.
std::string ResultText(DWORD result) {
    switch (result) {
        case kConfigNotConnected: return "the library is not connected to a database";
        case kConfigNotSupported: return "not supported by this configuration library";
        case kConfigRecordUnreadable: return "the record could not be read (does it exist?)";
        case kConfigCancelled: return "cancelled";
        case kConfigServerRowNotWritten: return "the server's row could not be written to the database";
        case kConfigDatabaseFailure: return "the configuration database refused the operation";
        default: return "failed";
    }
}

// One element of a row array as text.
std::string FieldText(const VARIANT& value) {
    char number[64];
    switch (value.vt) {
        case VT_BSTR: return BstrToUtf8(value.bstrVal);
        case VT_I2: return std::to_string(value.iVal);
        case VT_I4: return std::to_string(value.lVal);
        case VT_BOOL: return value.boolVal != VARIANT_FALSE ? "1" : "0";
        case VT_R8:
            // %g keeps six significant digits and drops trailing zeros: 2.50 prints as 2.5, and
            // 1234567 as 1.23457e+06.
            std::snprintf(number, sizeof number, "%g", value.dblVal);
            return number;
        case VT_EMPTY:
        case VT_NULL: return "";
        default: {
            ComVariant text;
            // Types without a case of their own go through OLE's conversion to a string; a
            // question mark stands for a value that has no such form.
            if (SUCCEEDED(VariantChangeType(text.Receive(), &value, 0, VT_BSTR))) return BstrToUtf8(text.get().bstrVal);
            return "?";
        }
    }
}

// A two-dimensional array (field, row), one line per row, fields separated by tabs.
void PrintRows(const VARIANT& rows, std::ostream& out) {
    // A variant that holds no array prints nothing and is not an error, so a list left empty by
    // the library gives empty output.
    if ((rows.vt & VT_ARRAY) == 0 || rows.parray == nullptr || SafeArrayGetDim(rows.parray) != 2) return;
    LONG fieldLow = 0, fieldHigh = -1, rowLow = 0, rowHigh = -1;
    SafeArrayGetLBound(rows.parray, 1, &fieldLow);
    SafeArrayGetUBound(rows.parray, 1, &fieldHigh);
    SafeArrayGetLBound(rows.parray, 2, &rowLow);
    SafeArrayGetUBound(rows.parray, 2, &rowHigh);
    for (LONG row = rowLow; row <= rowHigh; ++row) {
        for (LONG field = fieldLow; field <= fieldHigh; ++field) {
            // The indices follow the dimension numbers used for the bounds above: field is
            // dimension 1 and row is dimension 2.
            const LONG indices[] = {field, row};
            ComVariant value;
            if (FAILED(SafeArrayGetElement(rows.parray, indices, value.Receive()))) continue;
            out << (field > fieldLow ? "\t" : "") << FieldText(value.get());
        }
        out << "\n";
    }
}

// from_chars stops at the first character that is not part of the number, so the end is compared
// as well: "3" gives 3, while "3x", "" and a number too big for long are usage errors. Zero and
// negative counts pass and are left to the library to refuse. The duplicate-item entry calls this
// when the library is already connected, so the exception travels through the cleanup in
// ServerCommand.
long ParseCount(const std::string& text) {
    long count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size()) throw UsageError("not a count: " + text);
    return count;
}

// The state of one server command: the bound library, its words and the streams.
struct Session {
    // The members are references to objects of ServerCommand and its caller, so a session must not
    // outlive that call. The number of words has been compared with CommandDef::words beforehand,
    // which is why the table's functions index them without a test.
    ConfigBinding& library;
    const std::vector<std::string>& words;  // after the command
    std::ostream& out;
    std::ostream& err;
};

// A name buffer as the utility gives one, holding the name given (if any).
struct NameBuffer {
    explicit NameBuffer(const std::string& name = "") {
        // copy writes no terminator. The array is zero-filled before this body runs and its last
        // byte is never written, so the text stays terminated and a longer name is cut to
        // kConfigNameBufferSize - 1 characters.
        name.copy(text, sizeof text - 1);
    }
    char text[kConfigNameBufferSize] = {};
};

// words is the exact number of arguments after the command. opensDialog decides three things:
// whether dialog services are installed around the run, whether --set, --ok and --cancel are
// accepted, and whether "controls" may name the command.
struct CommandDef {
    std::size_t words;
    std::function<DWORD(Session&)> run;
    bool opensDialog = false;
};

// The buffer is taken by reference and read after the library call in the same argument list has
// returned, so what is printed is the name the library left there, not the word from the command
// line.
DWORD Named(Session& s, DWORD result, const NameBuffer& name) {
    if (result == 0) s.out << name.text << "\n";
    return result;
}

// The item's names and then its attributes (the elements of the array, in index order), tab-separated.
DWORD ItemResult(Session& s, DWORD result, const NameBuffer& device, const NameBuffer& item, ComVariant& attributes) {
    if (result != 0) return result;
    s.out << device.text << "\t" << item.text;
    // Without a two-dimensional array of variants the line still appears, with just the two names.
    if (attributes.vt() == (VT_ARRAY | VT_VARIANT) && SafeArrayGetDim(attributes.get().parray) == 2) {
        // Attributes lie along dimension 2 at index 0 of dimension 1. With three of them upper
        // becomes 2 and the elements {0,0}, {0,1} and {0,2} are read; if the bound cannot be read,
        // -1 skips the loop.
        LONG upper = -1;
        SafeArrayGetUBound(attributes.get().parray, 2, &upper);
        for (LONG i = 0; i <= upper; ++i) {
            const LONG indices[] = {0, i};
            ComVariant value;
            if (SUCCEEDED(SafeArrayGetElement(attributes.get().parray, indices, value.Receive()))) {
                s.out << "\t" << FieldText(value.get());
            }
        }
    }
    s.out << "\n";
    return result;
}

// As with Named, rows is a reference, so it is looked at after the library has filled it.
DWORD Listed(Session& s, DWORD result, const ComVariant& rows) {
    if (result == 0) PrintRows(rows.get(), s.out);
    return result;
}

const std::map<std::string, CommandDef>& Commands() {
    // Built on first use and kept until the process ends, so DialogCommandOf can return a
    // reference into it and ServerCommand can hold a pointer. A trailing true marks an entry that
    // opens a dialog; without it opensDialog stays false.
    static const std::map<std::string, CommandDef> commands{
        {"resources", {0, [](Session& s) {
             ComVariant rows;
             return Listed(s, s.library.GetCommResourceList(&rows.get()), rows);
         }}},
        {"devices", {0, [](Session& s) {
             ComVariant rows;
             return Listed(s, s.library.GetDeviceList(&rows.get()), rows);
         }}},
        {"items", {1, [](Session& s) {
             ComVariant rows;
             return Listed(s, s.library.GetItemList(s.words[0].c_str(), &rows.get()), rows);
         }}},
        {"register-resource", {0, [](Session& s) {
             // A register command starts from an empty buffer that the library fills in; the edit
             // commands start from the name of the record to open.
             NameBuffer name;
             return Named(s, s.library.RegisterCommResource(name.text), name);
         }, true}},
        {"edit-resource", {1, [](Session& s) {
             NameBuffer name(s.words[0]);
             return Named(s, s.library.EditCommResource(name.text), name);
         }, true}},
        {"unregister-resource", {1, [](Session& s) { return s.library.UnRegisterCommResource(s.words[0].c_str()); }}},
        {"register-device", {0, [](Session& s) {
             NameBuffer name;
             return Named(s, s.library.RegisterDevice(name.text), name);
         }, true}},
        {"edit-device", {1, [](Session& s) {
             NameBuffer name(s.words[0]);
             return Named(s, s.library.EditDevice(name.text), name);
         }, true}},
        {"unregister-device", {1, [](Session& s) { return s.library.UnRegisterDevice(s.words[0].c_str()); }}},
        {"register-item", {1, [](Session& s) {
             NameBuffer device(s.words[0]), item;
             ComVariant attributes;
             return ItemResult(s, s.library.RegisterItem(device.text, item.text, &attributes.get()), device, item,
                               attributes);
         }, true}},
        {"edit-item", {2, [](Session& s) {
             NameBuffer device(s.words[0]), item(s.words[1]);
             ComVariant attributes;
             return ItemResult(s, s.library.EditItem(device.text, item.text, &attributes.get()), device, item,
                               attributes);
         }, true}},
        {"unregister-item", {2, [](Session& s) {
             return s.library.UnRegisterItem(s.words[0].c_str(), s.words[1].c_str());
         }}},
        {"duplicate-item", {3, [](Session& s) {
             // A bad count throws while the arguments are evaluated, so DuplicateItem is not
             // called at all.
             return s.library.DuplicateItem(s.words[0].c_str(), s.words[1].c_str(), ParseCount(s.words[2]));
         }}},
        {"unregister-server", {0, [](Session& s) { return s.library.UnRegisterServer(); }}},
        {"procedures", {0, [](Session& s) {
             DWORD mask = 0;
             const DWORD result = s.library.GetSupportedProcedures(&mask);
             char text[16];
             // "0x", at most eight hexadecimal digits and the terminator need 11 of the 16 bytes;
             // a mask of 31 prints as 0x1F.
             std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(mask));
             if (result == 0) s.out << text << "\n";
             return result;
         }}},
    };
    return commands;
}

// The database the utility works on: --db, else the registry's active one.
std::string DatabasePath(const std::optional<std::string>& given) {
    // An empty --db does not fall back to the registry: it is returned as given, and ServerCommand
    // then refuses the empty path.
    if (given) return *given;
    std::string active;
    RegGetString(HKEY_LOCAL_MACHINE, moxl::kActiveDatabaseKey, moxl::kActiveDatabaseValue, active);
    return active;
}

// Holds an apartment for the tool's thread, as the configuration utility's user-interface thread has one.
struct Apartment {
    // OleInitialize answers S_FALSE when the thread already has its apartment, and that call needs
    // its OleUninitialize too, so ok accepts both success codes.
    Apartment() : ok(SUCCEEDED(OleInitialize(nullptr))) {}
    ~Apartment() {
        if (ok) OleUninitialize();
    }
    bool ok;
};

// verb must be "register" or "unregister", which RunConfigTool has tested: a different word would
// unregister the library. Neither a database nor a server key is needed for this, since the path
// comes straight from the command line.
int SelfRegistration(const std::string& verb, const std::string& path, std::ostream& out, std::ostream& err) {
    ConfigBinding library(path);
    if (!library.Ok()) {
        err << "qy-config: " << library.Error() << "\n";
        return 1;
    }
    const HRESULT result = verb == "register" ? library.DllRegisterServer() : library.DllUnregisterServer();
    // S_OK alone counts, so S_FALSE is reported as a failure too. The code prints in decimal:
    // 0x80004005 shows as -2147467259.
    if (result != S_OK) {
        err << "qy-config: " << verb << " of " << path << " failed with " << result << "\n";
        return 1;
    }
    out << (verb == "register" ? "registered " : "unregistered ") << path << "\n";
    return 0;
}

// Runs a command; one that opens a dialog runs with the dialog services the options ask for. False when the
// dialog refused the values or could not be filled in.
bool RunCommand(const CommandDef& def, Session& session, const ui::DialogCommands& dialog, DWORD& result) {
    if (!def.opensDialog) {
        result = def.run(session);
        return true;
    }
    // The services must be in place before the library opens its dialog and stay until Report has
    // read what the run gathered. The two outcomes are separate: result is the library's answer,
    // the return value tells how the filling in went.
    DialogServices services(dialog);
    result = def.run(session);
    return services.Report(session.err);
}

// Opens the dialog of a register or edit command, prints its controls and cancels it.
bool ListControls(const CommandDef& def, Session& session, DWORD& result) {
    DialogServices services(ui::DialogCommands{}, DialogServices::Purpose::ListControls);
    result = def.run(session);
    const bool reported = services.Report(session.err);
    // If the command ends before its dialog opens, no controls were noted, and result keeps the
    // library's code for ServerCommand to report.
    if (services.Controls().empty()) {
        return false;
    }
    session.out << services.Controls();
    // The script cancels the dialog once it has noted the controls, so this answer is the expected
    // end and counts as success; other codes pass through.
    if (result == kConfigCancelled) {
        result = 0;
    }
    return reported;
}

// "controls DIALOG-COMMAND [ARGS]": the dialog command ("register-device", "edit-item PLC1 Tank"; "resource",
// "device" and "item DEVICE" stand for the register commands), its definition and its own words.
const CommandDef& DialogCommandOf(std::vector<std::string>& words, std::string& name) {
    if (words.empty()) throw UsageError("controls needs the command whose dialog to list, such as register-device");
    static const std::map<std::string, std::string> shortNames{
        {"resource", "register-resource"}, {"device", "register-device"}, {"item", "register-item"}};
    const auto shortName = shortNames.find(words[0]);
    name = shortName != shortNames.end() ? shortName->second : words[0];
    // Takes the command off the front so that its own arguments remain: "item PLC1" leaves name as
    // register-item and words as PLC1. The caller checks the argument count against that remainder
    // and uses name in its messages.
    words.erase(words.begin());
    const auto found = Commands().find(name);
    if (found == Commands().end() || !found->second.opensDialog) {
        throw UsageError("controls lists the dialog of a register-* or edit-* command, not " + name);
    }
    return found->second;
}

int ServerCommand(const std::string& server, const std::string& command, const std::vector<std::string>& words,
                  const std::optional<std::string>& db, const ui::DialogCommands& dialog, std::ostream& out,
                  std::ostream& err) {
    const bool listControls = command == "controls";
    // A copy, because DialogCommandOf removes the dialog command's name from the words it is
    // given.
    std::vector<std::string> given = words;
    std::string name = command;
    const CommandDef* def = nullptr;
    if (listControls) {
        def = &DialogCommandOf(given, name);
        if (dialog.given) throw UsageError(kDialogOptionsMisplaced);
    } else {
        const auto found = Commands().find(command);
        if (found == Commands().end()) throw UsageError("unknown command: " + command);
        def = &found->second;
        if (dialog.given && !def->opensDialog) throw UsageError(kDialogOptionsMisplaced);
    }
    // Usage errors up to here are thrown before the registry is asked for the server and before
    // the library is loaded.
    if (given.size() != def->words) throw UsageError(name + " takes " + std::to_string(def->words) + " argument(s)");

    const std::string path = ConfigurationPath(server);
    if (path.empty()) {
        err << "qy-config: server \"" << server << "\" is not registered: no \"" QY_VEXA_CONFIGURATION_VALUE
            << "\" value under HKEY_LOCAL_MACHINE\\" QY_VEXA_SERVERS_KEY "\\" << server << "\n";
        return 1;
    }
    const std::string database = DatabasePath(db);
    if (database.empty()) {
        err << "qy-config: no configuration database is set: give --db PATH or name one in the registry value \""
            << moxl::kActiveDatabaseValue << "\"\n";
        return 1;
    }
    ConfigBinding library(path);
    if (!library.Ok()) {
        err << "qy-config: " << library.Error() << "\n";
        return 1;
    }
    // Declared after library, so it is destroyed first: OLE shuts down while the library's code is
    // still loaded.
    Apartment apartment;
    if (!apartment.ok) {
        err << "qy-config: cannot initialise COM\n";
        return 1;
    }
    // From here on Uninitialize comes before each return and before the rethrow, also when
    // RegisterServer itself failed. A new way out has to do the same.
    const DWORD registered = library.RegisterServer(database.c_str());
    // A library that could not write the server's row stays connected: on a database this user may not
    // write, what only reads goes on, and what writes says why it cannot.
    const bool readsOnly = listControls || name == "resources" || name == "devices" || name == "items" ||
                           name == "procedures";
    // Both conditions are needed: the same answer on a database file that is not read-only falls
    // to the next branch and ends the command.
    if (registered == kConfigServerRowNotWritten && fileio::IsReadOnlyFile(database)) {
        if (!readsOnly) {
            err << "qy-config: the configuration database " << database << " is read-only: " << name
                << " would write to it\n";
            library.Uninitialize();
            return 1;
        }
    } else if (registered != 0) {
        err << "qy-config: RegisterServer(" << database << ") answered " << registered << ": "
            << (registered == kConfigDatabaseFailure ? "cannot connect to the configuration database"
                                                     : ResultText(registered))
            << "\n";
        library.Uninitialize();
        return 1;
    }
    Session session{library, given, out, err};
    DWORD result = 0;
    bool dialogDone = true;
    try {
        dialogDone = listControls ? ListControls(*def, session, result) : RunCommand(*def, session, dialog, result);
    } catch (...) {
        // ParseCount can throw in the middle of a command. The library is disconnected here, while
        // it is still loaded and the apartment still exists, before the exception goes on to
        // RunConfigTool.
        library.Uninitialize();
        throw;
    }
    library.Uninitialize();
    // After RunCommand, a false dialogDone has already been explained on err by Report, so the
    // exit code is what remains to be set. With a result other than 0 the message below follows as
    // well.
    if (result == 0 && !dialogDone) {
        return 1;
    }
    if (result != 0) {
        // duplicate-item opens no dialog, so "cancelled" would puzzle the user; from this command
        // the code is taken to mean a count such as 0 or -2, which ParseCount lets through.
        const std::string why = name == "duplicate-item" && result == kConfigCancelled ? "the count must be 1 or more"
                                                                                           : ResultText(result);
        err << "qy-config: " << name << " answered " << result << ": " << why << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int RunConfigTool(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
    try {
        std::vector<std::string> args = given;
        ui::DialogCommands dialog;
        try {
            // Works on a copy of the arguments, which the loop below then scans for --db and
            // --help. A malformed dialog option becomes a UsageError, so it too ends with the
            // usage text and exit code 2.
            dialog = ui::TakeDialogCommands(args);
        } catch (const ui::ScriptError& e) {
            throw UsageError(e.what());
        }
        std::vector<std::string> words;
        std::optional<std::string> db;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--db") {
                if (i + 1 == args.size()) throw UsageError("--db needs a path");
                // The next argument is taken as the path whatever it looks like, even "--help"; if
                // --db is repeated, the last one counts.
                db = args[++i];
            } else if (args[i] == "--help" || args[i] == "-h") {
                out << kUsage;
                return 0;
            } else {
                words.push_back(args[i]);
            }
        }
        // The registry file's problems are told before anything is read or written through it.
        if (const std::string problems = RegistryFileProblems(); !problems.empty()) {
            std::istringstream lines(problems);
            for (std::string line; std::getline(lines, line);) err << "qy-config: " << line << "\n";
            std::error_code error;
            // Problems are printed but do not stop the run, except where a directory stands in the
            // file's place. The error_code overload reports a failed lookup as "not a directory"
            // instead of throwing.
            if (std::filesystem::is_directory(RegistryFilePath(), error)) return 1;
        }
        // With exactly two words the verb wins. With three or more, a first word of "register" is
        // taken as a server's name.
        if (words.size() == 2 && (words[0] == "register" || words[0] == "unregister")) {
            if (dialog.given) throw UsageError(kDialogOptionsMisplaced);
            return SelfRegistration(words[0], words[1], out, err);
        }
        if (words.size() < 2) throw UsageError("a server and a command are needed");
        return ServerCommand(words[0], words[1], std::vector<std::string>(words.begin() + 2, words.end()), db, dialog,
                             out, err);
    } catch (const UsageError& e) {
        err << "qy-config: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        err << "qy-config: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace qy::cfgtool
