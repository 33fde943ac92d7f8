// RemoveHangingModuleRegistrations: a product that leaves entirely takes its module registrations along.
#include <string>

#include "installer/zanfell/custom_actions.h"
#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/module_actions.h"
#include "installer/zanfell/pending_journal.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/whole_tokens.h"

namespace zanfell {

namespace {

// These values lie directly under the module's key, not under a product's, so they are deleted one
// by one when the key itself has to stay for other products.
constexpr const char* kVersionValues[5] = {"VersionMajor", "VersionMinor", "VersionUpdate", "VersionPhase",
                                           "VersionBuild"};

// Installed locally and not going away, or going to local.
bool Stays(UINT readStatus, INSTALLSTATE installed, INSTALLSTATE action) {
    // The action counts before the installed state: local with no action stays, absent going local
    // stays, local going absent does not. A state that could not be read counts as not staying.
    if (readStatus != ERROR_SUCCESS) return false;
    return (installed == INSTALLSTATE_LOCAL && action != INSTALLSTATE_ABSENT) || action == INSTALLSTATE_LOCAL;
}

void ForgetModules(MSIHANDLE install, const std::string& product) {
    LogInfo(install, {{0, "Vanishing product: [1]"}, {1, product}});
    // A registry key that cannot be listed gives an empty list, and the loop then does nothing.
    for (const std::string& module : SubkeyNames(HKEY_LOCAL_MACHINE, kInstallerKey).value_or(std::vector<std::string>{})) {
        const auto clients = SubkeyNames(HKEY_LOCAL_MACHINE, ModuleKey(module) + "\\Products");
        if (!clients) continue;
        LogInfo(install, {{0, "Module [1] has [2] clients"}, {1, module}, {2, std::to_string(clients->size())}});
        // With this product as the last client, the whole module key goes, and the product's entry
        // below it goes too. A module without clients, or whose one client is another product, is
        // left untouched.
        if (clients->size() <= 1) {
            if (!clients->empty() && SameText(clients->front(), product))
                RecordPendingDelete(install, HKEY_LOCAL_MACHINE, ModuleKey(module), "-");
            continue;
        }
        std::string usage;
        RegReadString(HKEY_LOCAL_MACHINE, ProductKey(module, product), "Usage", usage);
        // Other products still use the module here, so its key stays. The version values go along
        // only when the leaving product is registered as Owner or Provider; a product with another
        // usage loses just its own entry.
        if (usage == "Owner" || usage == "Provider")
            for (const char* value : kVersionValues) RecordPendingDelete(install, HKEY_LOCAL_MACHINE, ModuleKey(module), value);
        RecordPendingDelete(install, HKEY_LOCAL_MACHINE, ProductKey(module, product), "-");
    }
}

}  // namespace

namespace {

// The installer allows feature trees 16 levels deep; a package that nests deeper is not walked further, so
// its table cannot exhaust the stack.
constexpr int kMaxFeatureDepth = 16;

// Declared ahead because CheckFeatureTree, which has to lie outside the unnamed namespace, calls
// it before its definition below.
void CheckFeatureTreeAt(MSIHANDLE install, MSIHANDLE database, const std::string& feature, bool& stays, int depth);

}  // namespace

// The flag is set to true or left alone, never reset, so a caller can pass one variable through
// several trees and learn whether anything stays in them.
void CheckFeatureTree(MSIHANDLE install, MSIHANDLE database, const std::string& feature, bool& stays) {
    CheckFeatureTreeAt(install, database, feature, stays, 1);
}

namespace {

// Works from the leaves up: first the children, then the feature's own state, then its components.
// A feature is requested absent only after its subtree was found to keep nothing.
void CheckFeatureTreeAt(MSIHANDLE install, MSIHANDLE database, const std::string& feature, bool& stays, int depth) {
    // The top-level feature has depth 1, so depth 16 is still examined and depth 17 is logged and
    // left.
    if (depth > kMaxFeatureDepth) {
        LogInfo(install, {{1, "CheckFeatureTree - feature nested too deep"}, {2, feature}});
        return;
    }
    bool childStays = false;
    ForEachRow(database, "SELECT * FROM Feature WHERE Feature_Parent = ?", {feature}, [&](MSIHANDLE row) {
        bool own = false;
        // Each child gets a flag of its own and the walk goes on after one that stays, because the
        // siblings still have to be examined for their own absent requests.
        CheckFeatureTreeAt(install, database, RecordText(row, 1), own, depth + 1);
        childStays = childStays || own;
        return true;
    });
    if (childStays) {
        stays = true;
        return;
    }
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
    const UINT read = MsiGetFeatureState(install, feature.c_str(), &installed, &action);
    // A feature that is leaving or was never installed needs no request.
    if (!Stays(read, installed, action)) return;
    bool componentStays = false;
    ForEachRow(database, "SELECT * FROM FeatureComponents WHERE Feature_ = ?", {feature}, [&](MSIHANDLE row) {
        const std::string component = RecordText(row, 2);
        INSTALLSTATE cInstalled = INSTALLSTATE_UNKNOWN, cAction = INSTALLSTATE_UNKNOWN;
        const UINT read = MsiGetComponentState(install, component.c_str(), &cInstalled, &cAction);
        // One staying component settles the question, so the walk stops there and the flag keeps
        // that component's answer.
        componentStays = Stays(read, cInstalled, cAction);
        return !componentStays;
    });
    if (componentStays) {
        stays = true;
        return;
    }
    // Reached when the feature would stay by its own state but no child and no component does.
    // That includes a feature without any component rows.
    MsiSetFeatureState(install, feature.c_str(), INSTALLSTATE_ABSENT);
    LogInfo(install, {{0, "Setting state of feature [1] to absent: it has no active component."}, {1, feature}});
}

}  // namespace

int RecordPendingDelete(MSIHANDLE install, HKEY root, const std::string& key, const std::string& valueName) {
    // The journal lives under HKLM, the only root this clean-up is given.
    (void)root;
    const std::string rowId = TakeRowId(HangingRowSerial(), kHangingRowPrefix);
    // Pending after the installation: no installer row carries it out.
    const int rc = JournalDelete(rowId, key, valueName, true);
    LogInfo(install, {{0, "Delete Registry Value [1]\\[2]"}, {1, key}, {2, valueName}});
    if (rc != kRegOk)
        LogInfo(install, {{1, "RecordPendingDelete - journal row not written"}, {2, kPendingDeleteKey + rowId}, {3, key},
                          {4, valueName}, {5, std::to_string(rc)}});
    // The clean-up in ForgetModules does not look at this status, so one row that fails does not
    // keep the others from being recorded.
    return rc;
}

}  // namespace zanfell

using namespace zanfell;

extern "C" UINT RemoveHangingModuleRegistrations(MSIHANDLE install) {
    const Handle database = ActiveDatabase(install, "RemoveHangingModuleRegistrations");
    if (!database.get()) return 0;
    const std::string product = PropertyText(install, "ProductCode");
    bool stays = false;
    // The walk covers all top-level features even after one stays, since CheckFeatureTree also
    // requests empty features absent on the way.
    const UINT rc = ForEachRow(database.get(), "SELECT * FROM Feature WHERE Feature_Parent IS NULL", {}, [&](MSIHANDLE row) {
        CheckFeatureTree(install, database.get(), RecordText(row, 1), stays);
        return true;
    });
    // A walk that broke off may have missed a feature that stays, so stays being false proves
    // nothing then, and no registration is touched.
    if (rc != static_cast<UINT>(ERROR_NO_MORE_ITEMS)) {
        LogInfo(install, {{1, "RemoveHangingModuleRegistrations - the feature tree cannot be read"}, {2, std::to_string(rc)}});
        return 0;
    }
    if (!stays && !product.empty()) ForgetModules(install, product);
    return 0;
}
