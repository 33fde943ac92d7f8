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
        const std::string productKey = ProductKey(module.moduleId, module.productCode);
        if (const int rc = DeleteAtOnce(productKey, "LaunchedByUpgrade"); rc != kRegOk)
            LogInfo(module.install, {{1, "Remove LaunchedByUpgrade - write failed"}, {2, productKey}, {3, std::to_string(rc)}});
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
        // Only the journal holds this delete: no installer row carries it out, so it stays after the installation.
        if (const int rc = JournalDelete(module.moduleId, ModuleKey(module.moduleId), "-", true); rc != kRegOk)
            LogInfo(module.install, {{1, "ForceUninstall - journal row not written"}, {2, kPendingDeleteKey + module.moduleId},
                                     {3, std::to_string(rc)}});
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
        Rows().clear();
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
        // The journal rows of this installation, for its commit and rollback actions (their CustomActionData).
        const std::string rows = JoinRows(Rows());
        MsiSetProperty(install, "CommitModuleRegistry", rows.c_str());
        MsiSetProperty(install, "RollbackModuleRegistry", rows.c_str());
    }
    MsiCloseAllHandles();
    return 0;
}

namespace {

UINT RunOnJournalRows(MSIHANDLE install, const char* what, std::size_t (*apply)(const std::vector<std::string>&)) {
    const auto rows = SplitRows(PropertyText(install, "CustomActionData"));
    const std::size_t cleared = apply(rows);
    LogInfo(install, {{1, what}, {2, std::to_string(cleared)}, {3, std::to_string(rows.size())}});
    return 0;
}

}  // namespace

// The installer has carried the installation out: the journal rows it applied, and the values saved for a
// rollback, are no longer pending.
extern "C" UINT CommitModuleRegistry(MSIHANDLE install) {
    return RunOnJournalRows(install, "CommitModuleRegistry - journal rows cleared", ClearRows);
}

// The installation was rolled back: the changes made at once while it ran get their earlier values back, and
// its journal rows, never to be carried out, are cleared.
extern "C" UINT RollbackModuleRegistry(MSIHANDLE install) {
    return RunOnJournalRows(install, "RollbackModuleRegistry - journal rows rolled back", RollBackRows);
}
