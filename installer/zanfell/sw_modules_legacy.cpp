// CQYSWModules: removing an installation of the module that predates the module registry, through the
// uninstall command that installation left in the registry.
#include "installer/zanfell/command_lines.h"
#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/sw_modules.h"
#include "platform/win32/process.h"

using namespace zanfell;

namespace {

// An older installation's uninstaller gets ten minutes; one that hangs must not hold the setup for ever.
constexpr DWORD kLegacyUninstallTimeLimitMs = 10 * 60 * 1000;

}  // namespace

UINT CQYSWModules::UninstallLegacyInstance() {
    std::optional<int> root;
    std::string key, name;
    const UINT rc = ForEachRow(database,
                               "SELECT RegRoot, RegKey, RegName FROM QYLegacyUninstall WHERE QYLegacyUninstall.ModuleID = ?",
                               {moduleId}, [&](MSIHANDLE row) {
                                   root = MsiRecordGetInteger(row, 1);
                                   key = RecordText(row, 2);
                                   name = RecordText(row, 3);
                                   return false;  // only the first row counts
                               });
    if (rc != ERROR_SUCCESS || !root) return 0;
    // Only the machine's own keys: HKCU is written by any user and HKCR merges the user's classes in, so a
    // command from either could run anything with the installation's rights.
    if (*root != 2) {
        Log({{2, "UninstallLegacyInstance - skipped: the command is not kept under HKLM"}, {3, std::to_string(*root)}});
        return 0;
    }
    std::string commandLine;
    if (RegReadString(HKEY_LOCAL_MACHINE, key, name, commandLine) != kRegOk) {
        Log({{2, "UninstallLegacyInstance - skipped: no uninstall command"}, {3, key}, {4, name}});
        return 0;
    }
    // The command is checked as the registry holds it, then with the switch: added first, the switch could
    // separate text joined to the program (a quoted program followed by ";...") and make it look well formed.
    std::string why;
    const auto parse = [&](const std::string& text) {
        auto command = ParseCommandLine(text, false, &why);
        if (!command) Log({{2, "UninstallLegacyInstance - skipped: malformed uninstall command"}, {3, text}, {4, why}});
        return command;
    };
    if (!parse(commandLine)) return 0;
    MakeUnwiseSilent(&commandLine);
    const auto command = parse(commandLine);
    if (!command) return 0;
    const std::string quoted = QuoteProgram(*command);
    const qy::CommandOutcome outcome = qy::RunCommandLine(quoted, kLegacyUninstallTimeLimitMs);
    std::string result = "not started";
    if (outcome.kind == qy::CommandOutcome::Kind::Exited) result = std::to_string(outcome.exitCode);
    if (outcome.kind == qy::CommandOutcome::Kind::TimedOut) result = "stopped at the time limit";
    Log({{2, "UninstallLegacyInstance"}, {3, quoted}, {4, result}});
    return 0;
}
