/*
 * Runs named functions exported by a library as custom actions on one open installation and prints
 * what they log and return. Parse turns the arguments into Options; Run then loads the library,
 * opens the package, calls the actions in the order given and lets PrintAfter show the tables,
 * properties and features they left. Only after that is the installation completed, followed by
 * commit actions, or put into rollback for the rollback actions. All actions share one session, so
 * each sees the changes of those before it. The exit status tells whether everything was found,
 * not whether an action succeeded.
 */
#include "tools/msi-run/run_commands.h"

#include <charconv>

#include "platform/msi/installation.h"
#include "platform/win32/library.h"
#include "platform/win32/process.h"

namespace qy::msirun {

namespace {

using CustomAction = UINT (*)(MSIHANDLE);

// Filled by Parse and only read afterwards. The lists keep the order of the command line, and a
// repeated option adds to them; for library and package the last one given counts.
struct Options {
    std::string library;
    msi::SessionOptions session;
    std::vector<std::string> dumps;
    std::vector<std::string> shows;
    std::vector<std::string> actions;
    std::vector<std::string> commitActions;
    std::vector<std::string> rollbackActions;
    bool states = false;
    bool complete = false;
    bool help = false;
};

// Goes to out for --help and to err when a required argument is absent. The comment in
// run_commands.h lists the same options, so change both together.
const char* const kUsage =
    "usage: msi-run --library LIB --package PKG [options] ACTION...\n"
    "Runs the custom actions ACTION... of the library LIB on the setup package PKG, one installation, and\n"
    "prints the installation's log.\n"
    "  --property NAME=VALUE   set before the actions run (after the package's Property table)\n"
    "  --feature NAME=STATE    request a feature's action (2 absent, 3 local, -1 none)\n"
    "  --deferred              run the actions as deferred custom actions\n"
    "  --drive-root DIR        the folder that Windows paths X:\\... map to\n"
    "  --dump TABLE            print the table's rows after the actions (temporary rows included)\n"
    "  --show PROPERTY         print a property after the actions\n"
    "  --states                print every feature's installed state and action after the actions\n"
    "  --complete              carry the installation out on the machine at the end\n"
    "  --commit ACTION         with --complete: then run ACTION as a commit action\n"
    "  --rollback ACTION       abandon the installation (nothing carried out) and run ACTION as a rollback action\n"
    "  --help                  print this text\n"
    "A commit or rollback action gets the property named after it as CustomActionData.\n"
    "Output lines: \"log: <message>\", \"action <name> = <status>\", \"row <table>: f1|f2|...\",\n"
    "\"property <name>=<value>\", \"feature <name> <installed> <action>\". Exit status 0, or 2 for bad usage or\n"
    "a library, package or action that cannot be found.\n";

// Splits at the first '=', so a value may contain more of them: "A=b=c" gives "A" and "b=c". "A="
// gives an empty value, while "A" and "=b" are refused and leave name and value untouched.
bool SplitPair(const std::string& text, std::string& name, std::string& value) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    name = text.substr(0, eq);
    value = text.substr(eq + 1);
    return true;
}

// Returns false after writing the reason to err. --help returns true at once, without the checks
// at the end, so the caller must test help before using any other field.
bool Parse(const std::vector<std::string>& args, Options& o, std::ostream& err) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        std::string name, value;
        if (a == "--help" || a == "-h") {
            o.help = true;
            return true;
        } else if (a == "--deferred") {
            o.session.deferred = true;
        } else if (a == "--states") {
            o.states = true;
        } else if (a == "--complete") {
            o.complete = true;
        } else if (a.rfind("--", 0) == 0 && !hasValue) {
            // The order of the branches matters. Options without a value are handled above; any
            // other option that comes last stops here, so the branches below can read args[i + 1]
            // without a check of their own.
            err << "msi-run: " << a << " needs a value\n";
            return false;
        } else if (a == "--library") {
            o.library = args[++i];
        } else if (a == "--package") {
            o.session.package = args[++i];
        } else if (a == "--drive-root") {
            // Takes effect during parsing, and so before Run loads the library and opens the
            // package.
            SetWindowsDriveRoot(args[++i]);
        } else if (a == "--dump") {
            o.dumps.push_back(args[++i]);
        } else if (a == "--show") {
            o.shows.push_back(args[++i]);
        } else if (a == "--commit") {
            o.commitActions.push_back(args[++i]);
        } else if (a == "--rollback") {
            o.rollbackActions.push_back(args[++i]);
        } else if (a == "--property" && SplitPair(args[i + 1], name, value)) {
            o.session.properties[name] = value;
            ++i;
        } else if (a == "--feature" && SplitPair(args[i + 1], name, value)) {
            int state = 0;
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), state);
            // The whole text has to be a number: "-1" and "3" pass, while "3x", an empty value or
            // one too large for int is refused.
            if (ec != std::errc() || p != value.data() + value.size()) {
                err << "msi-run: bad feature state " << value << "\n";
                return false;
            }
            o.session.featureActions[name] = state;
            ++i;
        } else if (a.rfind("--", 0) == 0) {
            err << "msi-run: unknown or malformed option " << a << "\n";
            return false;
        } else {
            o.actions.push_back(a);
        }
    }
    if (o.library.empty() || o.session.package.empty() || o.actions.empty()) {
        err << kUsage;
        return false;
    }
    // Run reaches the commit actions only after Complete, so without --complete they would be
    // silently skipped.
    if (!o.commitActions.empty() && !o.complete) {
        err << "msi-run: --commit needs --complete\n";
        return false;
    }
    if (!o.rollbackActions.empty() && o.complete) {
        err << "msi-run: an installation rolled back is not carried out: --rollback and --complete exclude each other\n";
        return false;
    }
    return true;
}

// Called once, after the main actions and before any commit or rollback step, so it shows the
// state the main actions left. The output comes as tables, properties, then features, whatever the
// order of the options.
void PrintAfter(const Options& o, msi::Session& session, std::ostream& out) {
    for (const std::string& table : o.dumps) {
        if (!session.database()) break;
        for (const msi::Record& row : session.database()->Rows(table)) {
            out << "row " << table << ":";
            // Record fields count from 1. A row with three fields prints as "row T: a|b|c".
            for (unsigned f = 1; f <= row.count(); ++f) out << (f == 1 ? " " : "|") << row.Text(f);
            out << "\n";
        }
    }
    for (const std::string& name : o.shows) out << "property " << name << "=" << session.Property(name) << "\n";
    if (o.states && session.database())
        for (const msi::Record& row : session.database()->Rows("Feature")) {
            INSTALLSTATE installed = 0, action = 0;
            session.FeatureState(row.Text(1), installed, action);
            out << "feature " << row.Text(1) << " " << installed << " " << action << "\n";
        }
}

}  // namespace

// Returns 2 when the arguments are bad or the library, package or an action is not found,
// otherwise 0. The library stays loaded until the end because the actions' code lives in it.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    if (!Parse(args, o, err)) return 2;
    if (o.help) {
        out << kUsage;
        return 0;
    }
    HMODULE library = LoadLibrary(o.library.c_str());
    if (!library) {
        err << "msi-run: cannot load " << o.library << "\n";
        return 2;
    }
    const MSIHANDLE install = msi::OpenInstallation(o.session);
    if (!install) {
        err << "msi-run: cannot open the package " << o.session.package << "\n";
        FreeLibrary(library);
        return 2;
    }
    msi::Session& session = *msi::InstallationSession(install);
    // Index of the first log line not yet printed, shared by all runAll calls. If the first action
    // leaves 3 lines, 0 to 2 are printed and the next action continues at 3. Lines logged while
    // opening come out with the first action.
    std::size_t printed = 0;
    // Stops at the first name the library does not export; the actions before it have already run.
    // An empty list returns 0.
    const auto runAll = [&](const std::vector<std::string>& names, bool script) {
        for (const std::string& name : names) {
            const auto action = reinterpret_cast<CustomAction>(GetProcAddress(library, name.c_str()));
            if (!action) {
                err << "msi-run: no custom action " << name << "\n";
                return 2;
            }
            // Has to come before the call: it names the script action, whose CustomActionData is
            // the property of the same name.
            if (script) session.BeginScriptAction(name);
            // The action's own result is only printed. A nonzero value neither stops the list nor
            // changes the exit status.
            const UINT rc = action(install);
            for (; printed < session.log().size(); ++printed) out << "log: " << session.log()[printed] << "\n";
            out << "action " << name << " = " << rc << "\n";
        }
        return 0;
    };
    int status = runAll(o.actions, false);
    // Runs even when an action was not found, to show what the earlier ones did.
    PrintAfter(o, session, out);
    // After a missing action, neither completion nor rollback actions follow. Complete comes
    // before the commit phase, because commit actions expect the installation to have been carried
    // out.
    if (status == 0 && o.complete) {
        session.Complete();
        session.EnterScript(MSIRUNMODE_COMMIT);
        status = runAll(o.commitActions, true);
    } else if (status == 0 && !o.rollbackActions.empty()) {
        session.EnterScript(MSIRUNMODE_ROLLBACK);
        status = runAll(o.rollbackActions, true);
    }
    msi::CloseInstallation(install);
    // The runner's final release: records the actions left open (the module manager leaves its log records
    // to this) go too.
    MsiCloseAllHandles();
    // Unloaded last, after the installation and the remaining handles are closed.
    FreeLibrary(library);
    return status;
}

}  // namespace qy::msirun
