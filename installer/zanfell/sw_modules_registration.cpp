// CQYSWModules: registering the module for the running product, ownership changes, the hand-over to a
// Provider, keeping the installer from installing or removing the module, and the run-time engine's count.
#include <algorithm>

#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/module_components.h"
#include "installer/zanfell/module_manager.h"
#include "installer/zanfell/pending_journal.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/sw_modules.h"
#include "installer/zanfell/whole_tokens.h"
#include "platform/ui/ui_services.h"

using namespace zanfell;

namespace {

// The order is part of the data: RegisterModuleInfo stores newVersion[i] under the i-th name, so
// swapping two names would file version parts under the wrong values. UnregisterModuleInfo deletes
// the same five.
constexpr const char* kVersionValues[5] = {"VersionMajor", "VersionMinor", "VersionUpdate", "VersionPhase",
                                           "VersionBuild"};
// Message-box styles beyond those the dialogs use: Yes, No and Cancel; brought to the foreground.
constexpr UINT kYesNoCancel = 0x0003;
constexpr UINT kSetForeground = 0x00010000;

}  // namespace

// Sets or clears one product's role for this module, in that product's own key. The Owner role
// takes the deferred path, so where it lands depends on recordedComponent and recordedActionState;
// the other states change the registry at once. An empty product code is ignored, as the key built
// from it would name no product.
void CQYSWModules::SetProductUsage(const std::string& product, ModuleInstalledStates state) {
    Log({{2, "SetProductUsage"}}, false);
    if (product.empty()) return;
    const std::string key = ProductKey(product);
    // The changes at once save what they replace, so that an installation rolled back gives another product
    // its role back (a demoted Owner stays Owner).
    switch (state) {
        // The name "-" takes the whole key, so the product's Features subkey with its recorded
        // features goes as well as the Usage value.
        case ModuleNone: DeleteAtOnce("SetProductUsage", key, "-"); break;
        case ModuleUser: WriteAtOnce("SetProductUsage", key, StringValue("Usage", "User")); break;
        case ModuleOwner: DeferredRegSetString(HKEY_LOCAL_MACHINE, key, "Usage", "Owner"); break;
        case ModuleProvider: WriteAtOnce("SetProductUsage", key, StringValue("Usage", "Provider")); break;
    }
}

// Walks the features that hold the key component and records those that are on or being turned on.
// A User gets just the module's value under its feature key, at once; an Owner or Provider also
// gets the version values and the feature's parent, all as deferred writes. A query the package's
// tables cannot answer counts as success, while another failure of the walk gives
// ERROR_INSTALL_FAILURE.
UINT CQYSWModules::RegisterModuleInfo(ModuleInstalledStates state) {
    Log({{2, "RegisterModuleInfo"}, {3, std::to_string(state)}});
    bool badParentQuery = false;
    const UINT rc = ForEachModuleFeature([&](const std::string& feature) {
        INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
        // The callback returns nothing and so cannot end the walk; once a parent query has failed,
        // this flag makes it pass over the remaining features.
        if (badParentQuery || MsiGetFeatureState(install, feature.c_str(), &installed, &action) != ERROR_SUCCESS) return;
        const auto on = [](INSTALLSTATE s) { return s == INSTALLSTATE_LOCAL || s == INSTALLSTATE_SOURCE; };
        // Either state is enough: installed absent with action local passes (a first
        // installation), and so does installed local with no action requested. Absent with no
        // action is skipped, so an unselected feature leaves no entry.
        if (!on(installed) && !on(action)) return;
        // The version belongs to the module, not to the feature, so when several features pass,
        // the same five values are written to the same key again.
        if (state == ModuleOwner || state == ModuleProvider)
            for (std::size_t i = 0; i < 5; ++i)
                DeferredRegSetDWORD(HKEY_LOCAL_MACHINE, ModuleKey(), kVersionValues[i], static_cast<DWORD>(newVersion[i]));
        const std::string featureKey = ProductKey(productCode) + "\\Features\\" + feature;
        if (state == ModuleUser) {
            WriteAtOnce("RegisterModuleInfo", featureKey, StringValue(moduleId, "1"));
            return;
        }
        DeferredRegSetString(HKEY_LOCAL_MACHINE, featureKey, moduleId, "1");
        std::string parent;
        // The callback stops at the first row. With no row the status is ERROR_NO_MORE_ITEMS,
        // which is not an error here, and the parent is recorded as empty, as for a top-level
        // feature.
        const UINT parentRc = ForEachRow(database, "SELECT DISTINCT Feature.Feature_Parent FROM Feature WHERE Feature.Feature = ?",
                                         {feature}, [&](MSIHANDLE row) {
                                             parent = RecordText(row, 1);
                                             return false;
                                         });
        if (parentRc != ERROR_SUCCESS && parentRc != static_cast<UINT>(ERROR_NO_MORE_ITEMS)) {
            badParentQuery = true;
            return;
        }
        DeferredRegSetString(HKEY_LOCAL_MACHINE, featureKey, "Parent", parent);
    });
    if (rc == ERROR_BAD_QUERY_SYNTAX || badParentQuery) return 0;
    return rc != static_cast<UINT>(ERROR_NO_MORE_ITEMS) && rc != ERROR_SUCCESS ? ERROR_INSTALL_FAILURE : 0;
}

// Takes back what the running product registered, depending on role, which must be settled before
// the call. An Owner or Provider also removes the module's version values, by deferred deletes;
// otherwise the product's key alone is deleted, at once.
UINT CQYSWModules::UnregisterModuleInfo() {
    Log({{2, "UnregisterModuleInfo"}});
    UINT status = 0;
    const std::string product = PropertyText(install, "ProductCode", &status);
    // The ProductCode property of the running installation comes first; the code given to the
    // constructor serves when that property is empty.
    const std::string productKey = ProductKey(product.empty() ? productCode : product);
    Log({{2, "UnregisterModuleInfo"}, {3, "Remove Registry"}, {4, productKey}, {5, std::to_string(status)}});
    if (role == ModuleOwner || role == ModuleProvider) {
        // The values are deleted one by one and the module's key is left standing, because the
        // entries of other products lie beneath it.
        for (const char* value : kVersionValues) DeferredRegDel(HKEY_LOCAL_MACHINE, ModuleKey(), value);
        DeferredRegDel(HKEY_LOCAL_MACHINE, productKey, "-");
    } else {
        DeleteAtOnce("UnregisterModuleInfo", productKey, "-");
    }
    return 0;
}

// Moves the module's registration from each recorded feature up to its parent. With feature Sub
// recorded under parent Main, Sub's key is deleted and Main's key gets an empty Parent and the
// module's value "1". The LaunchedByUpgrade mark, which another product's run may have set on this
// product, is cleared first.
UINT CQYSWModules::RegisterFeatureParent() {
    Log({{2, "RegisterFeatureParent"}});
    const std::string productKey = ProductKey(productCode);
    const int rc = DeleteAtOnce("RegisterFeatureParent", productKey, "LaunchedByUpgrade");
    Log({{2, "Remove LaunchedByUpgrade"}, {3, std::to_string(rc)}});
    const std::string featuresKey = productKey + "\\Features";
    // The names are collected before the loop starts, so keys deleted or added inside it do not
    // disturb the walk. A Features key that does not open counts as an empty list.
    for (const std::string& feature : SubkeyNames(HKEY_LOCAL_MACHINE, featuresKey).value_or(std::vector<std::string>{})) {
        std::string parent;
        // The parent must be read before the delete that follows: with no recorded component that
        // delete happens at once and takes the Parent value with it.
        RegReadString(HKEY_LOCAL_MACHINE, featuresKey + "\\" + feature, "Parent", parent);
        DeferredRegDel(HKEY_LOCAL_MACHINE, featuresKey + "\\" + feature, "-");
        // A top-level feature has no parent to carry the registration: its key would be the Features key
        // itself, so nothing is written for it.
        if (!parent.empty()) {
            DeferredRegSetString(HKEY_LOCAL_MACHINE, featuresKey + "\\" + parent, "Parent", "");
            DeferredRegSetString(HKEY_LOCAL_MACHINE, featuresKey + "\\" + parent, moduleId, "1");
        }
        Log({{2, "RegisterFeatureParent - replacing feature [3] with [4]"}, {3, feature}, {4, parent}});
    }
    return 0;
}

// Keeps the version already present. If another product owns it, this product becomes a User and
// its own copy is not installed; with no owner, or when the owner is the running product, this
// product is registered as Owner.
UINT CQYSWModules::UseInstalledVersion() {
    if (currentOwner && !IsRunningProduct(currentOwner->productCode)) {
        // Registration has to come before DoNotInstall, which sets the module's features to
        // absent: on a first installation RegisterModuleInfo would then find no feature turned on
        // and record nothing.
        RegisterModuleInfo(ModuleUser);
        SetProductUsage(productCode, ModuleUser);
        DoNotInstall();
    } else {
        RegisterModuleInfo(ModuleOwner);
        SetProductUsage(productCode, ModuleOwner);
    }
    return 0;
}

// Arranges the removal of the version another product owns. A first installation does it through
// the Upgrade table and also tries the legacy uninstaller, whether or not there is an owner; a
// maintenance run adds a custom action and leaves the legacy uninstaller alone.
UINT CQYSWModules::RemoveInstalledVersion() {
    const bool otherOwner = currentOwner && !IsRunningProduct(currentOwner->productCode);
    const std::string owner = otherOwner ? currentOwner->productCode : std::string();
    if (otherOwner) {
        Log({{2, "RemoveInstalledVersion"}, {3, owner}});
        // Written at once, so the mark is already in the owner's key before this installation's
        // script runs. RegisterFeatureParent deletes the same value from the key of the product it
        // runs for.
        WriteAtOnce("RemoveInstalledVersion", ProductKey(owner), StringValue("LaunchedByUpgrade", "True"));
    }
    if (!MsiGetMode(install, MSIRUNMODE_MAINTENANCE)) {
        if (otherOwner) UninstallProviderFeatures_Install(owner);
        UninstallLegacyInstance();
    } else if (otherOwner) {
        UninstallProviderFeatures_Maintenance(owner);
    }
    return 0;
}

UINT CQYSWModules::BecomeOwner() {
    Log({{2, "BecomeOwner"}});
    if (currentOwner) {
        const std::string owner = currentOwner->productCode;
        // A former Owner keeps its key and becomes a User; a former Provider loses its whole key,
        // recorded features included.
        SetProductUsage(owner, currentOwner->usage == "Owner" ? ModuleUser : ModuleNone);
    }
    RegisterModuleInfo(ModuleOwner);
    SetProductUsage(productCode, ModuleOwner);
    return 0;
}

// Marks the running product as Provider and asks for its recorded features to be local, so that
// they stay on the machine. The names come from the registry, not from the package's tables;
// without a Features key just the role changes.
UINT CQYSWModules::BecomeProvider() {
    Log({{2, "BecomeProvider"}});
    SetProductUsage(productCode, ModuleProvider);
    const auto features = SubkeyNames(HKEY_LOCAL_MACHINE, ProductKey(productCode) + "\\Features");
    for (const std::string& feature : features.value_or(std::vector<std::string>{}))
        MsiSetFeatureState(install, feature.c_str(), INSTALLSTATE_LOCAL);
    return 0;
}

UINT CQYSWModules::UninstallProvider() {
    // Set before the test, so the count is 1 afterwards even when there is no Provider to remove.
    userCount = 1;
    // A current owner with the usage "Owner" is left alone; RemoveInstalledVersion is the method
    // that handles either usage.
    if (currentOwner && currentOwner->usage == "Provider") {
        const std::string provider = currentOwner->productCode;
        WriteAtOnce("UninstallProvider", ProductKey(provider), StringValue("LaunchedByUpgrade", "True"));
        Log({{2, "UninstallProvider"}, {3, provider}});
        if (MsiGetMode(install, MSIRUNMODE_MAINTENANCE)) {
            UninstallProviderFeatures_Maintenance(provider);
        } else {
            UninstallProviderFeatures_Install(provider);
        }
    }
    return 0;
}

UINT CQYSWModules::UninstallProviderFeatures_Install(const std::string& provider) {
    Log({{2, "UninstallProviderFeatures_Install"}, {3, provider}});
    // The module's ID in the name keeps several modules of one package apart. The Upgrade row
    // below names this property as its ActionProperty, where Windows Installer looks for the
    // product codes to remove, so both must use the same text.
    const std::string actionProperty = "QYUpgradeProperty." + moduleId;
    MsiSetProperty(install, actionProperty.c_str(), provider.c_str());
    const auto features = PlainFeatureNames(provider, "UninstallProviderFeatures_Install");
    if (!features) return 0;
    std::string remove;
    for (const std::string& feature : *features) {
        // Features Main and Extra give "Main,Extra, QYUPDMGR=True" once the last part is added.
        // The text goes into the Remove column of the Upgrade row.
        remove += feature + ",";
        Log({{2, "UninstallProviderFeatures_Install - remove feature"}, {3, feature}});
    }
    remove += " QYUPDMGR=True";
    // The fields are matched to the columns by position, so their order must follow the SELECT.
    // The row is temporary: it lasts for this installation and does not change the package.
    const UINT rc = InsertTemporaryRow(database, "SELECT UpgradeCode, Attributes, Remove, ActionProperty FROM Upgrade",
                                       {Text(keyComponentId), Number(4), Text(remove), Text(actionProperty)});
    if (rc != ERROR_SUCCESS) LogFailure("UninstallProviderFeatures_Install - temporary Upgrade row", keyComponentId, remove, rc);
    return 0;
}

UINT CQYSWModules::UninstallProviderFeatures_Maintenance(const std::string& provider) {
    const auto features = PlainFeatureNames(provider, "UninstallProviderFeatures_Maintenance");
    if (!features) return 0;
    std::string target = "REMOVE=";
    // The comma goes before every name but the first: Main and Extra give "REMOVE=Main,Extra
    // QYUPDMGR=True", the settings handed to the provider's product.
    for (std::size_t i = 0; i < features->size(); ++i) target += (i ? "," : "") + (*features)[i];
    target += " QYUPDMGR=True";
    Log({{2, "UninstallProviderFeatures_Maintenance"}, {3, provider}, {4, target}});
    const std::string action = "QYUpgradeAction." + moduleId;
    UINT rc = InsertTemporaryRow(database, "SELECT Action, Type, Source, Target FROM CustomAction",
                                 {Text(action), Number(103), Text(provider), Text(target)});
    if (rc != ERROR_SUCCESS) LogFailure("UninstallProviderFeatures_Maintenance - temporary CustomAction row", action, target, rc);
    // The CustomAction row alone starts nothing; this row puts the action into a sequence and must
    // carry the same action name.
    rc = InsertTemporaryRow(database, "SELECT * FROM QYFileCostSequence", {Text(action), Text(""), Number(100)});
    if (rc != ERROR_SUCCESS) LogFailure("UninstallProviderFeatures_Maintenance - temporary QYFileCostSequence row", action, "", rc);
    return 0;
}

// Requests one state for the features that hold the key component. A feature that refuses the
// state is still logged and does not stop the walk; the result is worked out as in
// RegisterModuleInfo.
UINT CQYSWModules::ResetActionState(INSTALLSTATE state) {
    const UINT rc = ForEachModuleFeature([&](const std::string& feature) {
        MsiSetFeatureState(install, feature.c_str(), state);
        Log({{2, "ResetActionState"}, {3, feature}});
    });
    if (rc == ERROR_BAD_QUERY_SYNTAX) return 0;
    return rc != static_cast<UINT>(ERROR_NO_MORE_ITEMS) && rc != ERROR_SUCCESS ? ERROR_INSTALL_FAILURE : 0;
}

UINT CQYSWModules::DoNotInstall() {
    Log({{2, "DoNotInstall"}});
    // The component is chosen while the features still have their planned action. After
    // ResetActionState the key component would no longer be going local and could not carry the
    // deferred rows.
    recordedComponent = RowComponent(true, INSTALLSTATE_LOCAL, "DoNotInstall");
    return ResetActionState(INSTALLSTATE_ABSENT);
}

UINT CQYSWModules::DoNotUninstall() {
    Log({{2, "DoNotUninstall"}});
    // As in DoNotInstall, this choice must precede the reset: it looks for a component going
    // absent, and the reset turns the module's features back to local.
    recordedComponent = RowComponent(true, INSTALLSTATE_ABSENT, "DoNotUninstall");
    MsiSetProperty(install, "REMOVE", "");
    return ResetActionState(INSTALLSTATE_LOCAL);
}

HRESULT CQYSWModules::MakeUnwiseSilent(std::string* commandLine) {
    if (!commandLine) return E_FAIL;
    constexpr std::string_view program = "unwise32.exe";
    const auto at = FindProgramName(*commandLine, program);
    // A command that does not name the program is left unchanged and still counts as success.
    if (at == std::string_view::npos) return 0;
    // After a quoted program path the switch goes past the closing quote: inside it, it would become part
    // of the program's name and the command could not start.
    std::size_t end = at + program.size();
    if (end < commandLine->size() && (*commandLine)[end] == '"') ++end;
    commandLine->insert(end, " /s");
    return 0;
}

// Returns the button pressed, which can be Cancel as well as Yes or No, so a caller must handle
// three answers. Of the recorded features the first alone is shown, and that line is left out when
// there is none.
int CQYSWModules::UninstallAskYesNo() {
    std::string text = "The following feature: \n\n";
    if (const auto features = SubkeyNames(HKEY_LOCAL_MACHINE, ProductKey(productCode) + "\\Features");
        features && !features->empty())
        text += "\t" + features->front() + "\n\n";
    text += "is marked as being shared by these other products: \n\n";
    for (const std::string& product :
         SubkeyNames(HKEY_LOCAL_MACHINE, ModuleKey() + "\\Products").value_or(std::vector<std::string>{})) {
        if (IsRunningProduct(product)) continue;
        // A product whose name cannot be found still gets its line, with nothing after the tab.
        text += "\t" + InstalledProductName(product).value_or("") + "\n";
    }
    text += "\nPress Yes to remove this shared feature. Press No to leave this feature installed on your system. "
            "Press Cancel to stop this uninstaller.";
    return qy::ui::Services().MessageBox(nullptr, text, "Tarvex",
                                         kYesNoCancel | qy::ui::MB_ICONHAND | kSetForeground);
}

UINT CQYSWModules::FirstInstallProc() {
    if (!notYetInstalled || moduleId != kModuleManagerId) return 0;
    DWORD count = 0;
    RegReadDWORD(HKEY_LOCAL_MACHINE, kEngineKey, "Usage Count", count);
    // A count of 1 becomes 2; the largest value stays as it is, since adding one would wrap it
    // round to 0 and make the engine look unused.
    DeferredRegSetDWORD(HKEY_LOCAL_MACHINE, kEngineKey, "Usage Count", count == UINT32_MAX ? count : count + 1);
    return 0;
}

UINT CQYSWModules::LastUninstallProc() {
    if (!lastUser || moduleId != kModuleManagerId) return 0;
    DWORD count = 0;
    RegReadDWORD(HKEY_LOCAL_MACHINE, kEngineKey, "Usage Count", count);
    // A count of 3 becomes 2. At 1 this was the last user, and 0 is handled the same way, which
    // also keeps the subtraction from wrapping below zero.
    if (count >= 2) {
        DeferredRegSetDWORD(HKEY_LOCAL_MACHINE, kEngineKey, "Usage Count", count - 1);
        return 0;
    }
    std::string systemFolder = PropertyText(install, "SystemFolder");
    // The value names under the shared-file key are full paths, so exactly one backslash must
    // stand between folder and file name for the delete to match.
    if (!systemFolder.empty() && systemFolder.back() != '\\') systemFolder += '\\';
    for (const std::string_view file : kEngineFiles)
        DeferredRegDel(HKEY_LOCAL_MACHINE, kSharedDllKey, systemFolder + std::string(file));
    return 0;
}
