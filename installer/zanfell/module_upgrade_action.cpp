// DetectModuleUpgradeInfo: what this installation does to each shared module the package carries.
#include <string>

#include "installer/zanfell/custom_actions.h"
#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/module_components.h"
#include "installer/zanfell/pending_journal.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/sw_modules.h"
#include "installer/zanfell/whole_tokens.h"

using namespace zanfell;

namespace {

constexpr const char* kModulesQuery =
    "SELECT QYUpgrade.KeyComponent, QYUpgrade.ModuleID, Component.ComponentId FROM QYUpgrade, `Component` "
    "WHERE QYUpgrade.KeyComponent=`Component`.`Component`";
constexpr const char* kVersionProperties[5] = {"VersMajor", "VersMinor", "VersUpdate", "VersPhase", "VersBuild"};

void RemoveModule(CQYSWModules& module) {
    if (module.removalConfirmed) {
        module.UnregisterModuleInfo();
        return;
    }
    if (module.launchedByUpgrade) {
        RegDeleteValueOf(HKEY_LOCAL_MACHINE, ProductKey(module.moduleId, module.productCode), "LaunchedByUpgrade");
        if (module.role == ModuleProvider) {
            module.UnregisterModuleInfo();
        } else {
            module.RegisterFeatureParent();
        }
        return;
    }
    std::string force;
    const UINT found = module.GetQYProperty("ForceUninstall", force);
    LogInfo(module.install, {{1, "ForceUninstall value"}, {2, force}});
    if (found == 0 && force == "Remove") {
        module.RemoveInstalledVersion();
        JournalDelete(module.moduleId, ModuleKey(module.moduleId), "-");
        return;
    }
    module.LastUninstallProc();
    switch (module.role) {
        case ModuleUser:
            module.UnregisterModuleInfo();
            module.UninstallProvider();
            break;
        case ModuleOwner:
            if (module.HasOtherUsers()) {
                module.BecomeProvider();
            } else {
                module.UnregisterModuleInfo();
            }
            break;
        case ModuleProvider:
            if (module.HasOtherUsers()) {
                module.DoNotUninstall();
            } else {
                module.UnregisterModuleInfo();
            }
            break;
        case ModuleNone: break;
    }
}

void DecideModule(MSIHANDLE install, const std::string& product, bool byModuleManager, MSIHANDLE row) {
    CQYSWModules module(install, product.c_str(), RecordText(row, 2).c_str(), RecordText(row, 1).c_str(),
                        RecordText(row, 3).c_str());
    for (std::size_t i = 0; i < 5; ++i) module.GetQYProperty(kVersionProperties[i], module.newVersion[i]);
    module.DetectUpgradeInfo();
    const std::string remove = PropertyText(install, "REMOVE");
    LogInfo(install, {{1, "REMOVE property value"}, {2, remove}});
    if (module.IsBeingInstalled()) {
        if (module.IsUpgradeOrEqual()) {
            module.FirstInstallProc();
            module.RemoveInstalledVersion();
            module.BecomeOwner();
        } else {
            module.FirstInstallProc();
            module.UseInstalledVersion();
        }
        return;
    }
    // Whole feature names: removing "CoreExtras" does not remove the module held by "Core".
    if (module.IsBeingRemoved() ||
        (!byModuleManager && module.role == ModuleUser && ListHoldsName(remove, module.currentFeature)))
        RemoveModule(module);
}

}  // namespace

extern "C" UINT DetectModuleUpgradeInfo(MSIHANDLE install) {
    {
        const Handle database = ActiveDatabase(install, "DetectModuleUpgradeInfo");
        if (!database.get()) return 0;
        const bool byModuleManager = !PropertyText(install, "QYUPDMGR").empty();
        const std::string product = PropertyText(install, "ProductCode");
        FindNonModuleComponents(install, database.get());
        const UINT rc = ForEachRow(database.get(), kModulesQuery, {}, [&](MSIHANDLE row) {
            DecideModule(install, product, byModuleManager, row);
            return true;
        });
        if (rc == ERROR_BAD_QUERY_SYNTAX) {
            LogInfo(install, {{1, "DetectModuleUpgradeInfo"}, {2, "the package has no QYUpgrade table"}});
            return 0;
        }
        RemoveHangingModuleRegistrations(install);
    }
    MsiCloseAllHandles();
    return 0;
}
