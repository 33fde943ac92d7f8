// CQYSWModules: removing an installation of the module that predates the module registry, through the
// uninstall command that installation left in the registry.
#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/sw_modules.h"
#include "platform/win32/process.h"

using namespace zanfell;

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
    HKEY hive = nullptr;
    switch (*root) {
        case 0: hive = HKEY_CLASSES_ROOT; break;
        case 1: hive = HKEY_CURRENT_USER; break;
        case 2: hive = HKEY_LOCAL_MACHINE; break;
        default: return 0;
    }
    std::string commandLine;
    if (RegReadString(hive, key, name, commandLine) != kRegOk) return 0;
    MakeUnwiseSilent(&commandLine);
    const auto exitCode = qy::RunCommandLineAndWait(commandLine);
    Log({{2, "UninstallLegacyInstance"}, {3, commandLine}, {4, exitCode ? std::to_string(*exitCode) : "not started"}});
    return 0;
}
