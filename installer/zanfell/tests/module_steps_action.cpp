// A custom action for the tests: drives CQYSWModules through the steps named in the property QYTEST_STEPS
// (separated by ";"), for every module of the package's QYUpgrade table, and logs "step <name> = <result>".
// The decisions between the steps are the test's, so each scenario states exactly which operations run.
#include <functional>
#include <map>
#include <sstream>

#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/module_components.h"
#include "installer/zanfell/sw_modules.h"

using namespace zanfell;

// Runs a scripted list of CQYSWModules operations inside a real installation and reports the
// results through the log. For each module row it builds one object, loads the package's version
// into it, and then looks up the step names in a table of callbacks bound to that object. Steps
// therefore share state: what DetectUpgradeInfo finds is what a later Role or BecomeOwner works
// with, so their order in the property matters.
extern "C" UINT RunModuleSteps(MSIHANDLE install) {
    Handle database(MsiGetActiveDatabase(install));
    Handle log(MsiCreateRecord(2));
    FindNonModuleComponents(install, database.get());
    const std::string product = PropertyText(install, "ProductCode");
    const std::string steps = PropertyText(install, "QYTEST_STEPS");
    // The join drops a QYUpgrade row whose key component is absent from the Component table, so no
    // steps run for it.
    ForEachRow(database.get(),
               "SELECT QYUpgrade.KeyComponent, QYUpgrade.ModuleID, Component.ComponentId FROM QYUpgrade, `Component` "
               "WHERE QYUpgrade.KeyComponent=`Component`.`Component`",
               {}, [&](MSIHANDLE row) {
                   // The RecordText strings are temporaries that end with this declaration, so
                   // their pointers are good only while the constructor runs.
                   CQYSWModules module(install, product.c_str(), RecordText(row, 2).c_str(), RecordText(row, 1).c_str(),
                                       RecordText(row, 3).c_str());
                   const char* names[5] = {"VersMajor", "VersMinor", "VersUpdate", "VersPhase", "VersBuild"};
                   // The order of the names must match the positions in newVersion, and the
                   // numbers must be in place before a step compares versions. A version missing
                   // from the package reads as 0.
                   for (std::size_t i = 0; i < 5; ++i) module.GetQYProperty(names[i], module.newVersion[i]);
                   // The callbacks capture by reference and read the module when called, so
                   // LastUser gives the value left by the steps before it. The common long result
                   // lets one log line serve them all.
                   const std::map<std::string, std::function<long()>> operations = {
                       {"DetectUpgradeInfo", [&] { return module.DetectUpgradeInfo(); }},
                       {"HasOtherUsers", [&] { return module.HasOtherUsers(); }},
                       {"IsBeingInstalled", [&] { return module.IsBeingInstalled(); }},
                       {"IsBeingRemoved", [&] { return module.IsBeingRemoved(); }},
                       {"IsUpgradeOrEqual", [&] { return module.IsUpgradeOrEqual(); }},
                       {"IsUpgrade", [&] { return module.IsUpgrade(); }},
                       {"FirstInstallProc", [&] { return module.FirstInstallProc(); }},
                       {"LastUninstallProc", [&] { return module.LastUninstallProc(); }},
                       {"RemoveInstalledVersion", [&] { return module.RemoveInstalledVersion(); }},
                       {"UseInstalledVersion", [&] { return module.UseInstalledVersion(); }},
                       {"BecomeOwner", [&] { return module.BecomeOwner(); }},
                       {"BecomeProvider", [&] { return module.BecomeProvider(); }},
                       {"UninstallProvider", [&] { return module.UninstallProvider(); }},
                       {"UnregisterModuleInfo", [&] { return module.UnregisterModuleInfo(); }},
                       {"RegisterFeatureParent", [&] { return module.RegisterFeatureParent(); }},
                       {"DoNotInstall", [&] { return module.DoNotInstall(); }},
                       {"DoNotUninstall", [&] { return module.DoNotUninstall(); }},
                       {"Role", [&] { return static_cast<long>(module.role); }},
                       {"LastUser", [&] { return static_cast<long>(module.lastUser); }},
                       {"RemovalConfirmed", [&] { return static_cast<long>(module.removalConfirmed); }},
                   };
                   std::istringstream list(steps);
                   std::string step;
                   // Names are not trimmed: "Role; LastUser" looks up " LastUser" and logs it as
                   // unknown. A trailing ";" adds no step, and an empty property runs none.
                   while (std::getline(list, step, ';')) {
                       const auto it = operations.find(step);
                       // An unknown name is logged and the list goes on, and a name given twice
                       // runs twice.
                       const std::string result = it == operations.end() ? "unknown" : std::to_string(it->second());
                       MsiRecordSetString(log.get(), 0, "step [1] = [2]");
                       LogFields(install, log.get(), {{1, step}, {2, result}});
                   }
                   return true;
               });
    // Success is returned whatever the steps gave, so a failing operation shows only in its log
    // line.
    return 0;
}
