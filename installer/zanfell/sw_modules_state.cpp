// CQYSWModules: construction, the reading of the installed module and its users, the questions whether the
// module is being installed or removed, and the version comparisons.
#include <algorithm>

#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/pending_journal.h"
#include "installer/zanfell/module_components.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/sw_modules.h"
#include "installer/zanfell/whole_tokens.h"

using namespace zanfell;

namespace {

// Works out how one module stands on the machine for the running product: the installed version,
// the products registered for it, and whether this installation brings or takes it.
// DetectUpgradeInfo reads the registry into installedVersion, role, users and lastUser, so it has
// to run before HasOtherUsers or a version comparison is asked. IsBeingInstalled and
// IsBeingRemoved query Windows Installer states and leave behind currentFeature,
// recordedActionState and recordedComponent, the component that registry rows are tied to.
// WriteAtOnce and DeleteAtOnce change the registry directly and log a failure.
constexpr UINT kNotFound = 1168;
constexpr const char* kModuleFeaturesQuery =
    "SELECT DISTINCT FeatureComponents.Feature_ FROM QYUpgrade, FeatureComponents WHERE QYUpgrade.ModuleID = ? AND "
    "QYUpgrade.KeyComponent = FeatureComponents.Component_";
// The order is that of the parts in installedVersion: DetectUpgradeInfo reads name i into part i,
// and index 0 also decides whether the module counts as installed.
constexpr const char* kVersionValues[5] = {"VersionMajor", "VersionMinor", "VersionUpdate", "VersionPhase",
                                           "VersionBuild"};

// Building a std::string from a null pointer is undefined, so null arguments become empty text
// here.
std::string Text(const char* s) { return s ? s : ""; }

}  // namespace

int CQYSWModules::tempRegSerial = 0;

// The active database handle is 0 in a deferred action, which the destructor allows for.
// LaunchedByUpgrade must read exactly "True"; a missing value, a failed read or another spelling
// leaves launchedByUpgrade at its default.
CQYSWModules::CQYSWModules(MSIHANDLE installHandle, const char* product, const char* module, const char* key,
                           const char* keyId)
    : install(installHandle),
      database(MsiGetActiveDatabase(installHandle)),
      moduleId(Text(module)),
      keyComponent(Text(key)),
      keyComponentId(Text(keyId)),
      currentFeature("ALL"),
      productCode(Text(product)) {
    logRecord = MsiCreateRecord(8);
    Log({{1, moduleId}, {2, "Create Module Info"}}, false);
    std::string launched;
    if (RegReadString(HKEY_LOCAL_MACHINE, ProductKey(productCode), "LaunchedByUpgrade", launched) == kRegOk &&
        launched == "True")
        launchedByUpgrade = true;
}

CQYSWModules::~CQYSWModules() {
    DeleteUsersList();
    if (database) MsiCloseHandle(database);
}

// The namespace has to be spelled out here and below: inside the class the member of the same name
// hides the free function, and the call would not compile.
std::string CQYSWModules::ModuleKey() const { return zanfell::ModuleKey(moduleId); }
std::string CQYSWModules::ProductKey(const std::string& product) const { return zanfell::ProductKey(moduleId, product); }
bool CQYSWModules::IsRunningProduct(const std::string& product) const { return SameText(product, productCode); }

void CQYSWModules::Log(std::initializer_list<std::pair<UINT, std::string>> fields, bool clear) {
    LogFields(install, logRecord, fields, clear);
}

// The features are found through the module's key component. A component may belong to several
// features, and DISTINCT hands over a feature once even if several QYUpgrade rows lead to it.
UINT CQYSWModules::ForEachModuleFeature(const std::function<void(const std::string&)>& each) {
    return ForEachRow(database, kModuleFeaturesQuery, {moduleId}, [&](MSIHANDLE row) {
        each(RecordText(row, 1));
        return true;
    });
}

// Other products go into users, while the running product sets role instead. The list is not
// cleared first, so a second call on the same object would enter the other products again.
UINT CQYSWModules::DetectUpgradeInfo() {
    const std::string moduleKey = ModuleKey();
    for (std::size_t i = 0; i < 5; ++i) {
        // Starts from the part already held and is stored after a successful read, so a missing
        // value leaves that part as it was.
        DWORD number = installedVersion[i];
        if (RegReadDWORD(HKEY_LOCAL_MACHINE, moduleKey, kVersionValues[i], number) == kRegOk) {
            installedVersion[i] = number;
            // VersionMajor alone proves an installed module; a leftover VersionBuild, for
            // instance, does not.
            if (i == 0) notYetInstalled = false;
        }
    }
    const auto products = SubkeyNames(HKEY_LOCAL_MACHINE, moduleKey + "\\Products");
    for (const std::string& product : products.value_or(std::vector<std::string>{})) {
        const auto name = InstalledProductName(product);
        if (!name) continue;  // no longer installed: left in the registry
        const auto features = SubkeyNames(HKEY_LOCAL_MACHINE, ProductKey(product) + "\\Features");
        // A product key without feature subkeys is no use of the module, so it neither joins the
        // users nor affects role or lastUser.
        if (!features || features->empty()) continue;
        std::string usage;
        RegReadString(HKEY_LOCAL_MACHINE, ProductKey(product), "Usage", usage);
        // A missing or unknown Usage is settled from the key component's clients and written back:
        // a product that is a client becomes Provider, any other becomes User. Owner is not
        // guessed.
        if (usage != "User" && usage != "Owner" && usage != "Provider") {
            bool client = false;
            for (const std::string& c : ComponentClients(keyComponentId)) client = client || SameText(c, product);
            usage = client ? "Provider" : "User";
            WriteAtOnce("DetectUpgradeInfo", ProductKey(product), StringValue("Usage", usage));
        }
        if (!IsRunningProduct(product)) {
            AddToUserList(product, usage, *name);
            AddToMessage(product);
            lastUser = false;
        } else if (usage == "User") {
            role = ModuleUser;
            lastUser = false;
        } else {
            role = usage == "Owner" ? ModuleOwner : ModuleProvider;
        }
    }
    // Without a VersionMajor and without registered products, stray parts are dropped: a lone
    // VersionMinor of 4 would otherwise compare as 0 4 0 0 0 rather than as no version.
    if (notYetInstalled && (!products || products->empty())) installedVersion = {};
    return 0;
}

// New entries go to the front, so products read as A, B, C are listed C, B, A. currentOwner points
// into the container and stays valid until the list is cleared; with several owners or providers,
// the last one added wins.
UINT CQYSWModules::AddToUserList(const std::string& product, const std::string& usage, const std::string& productName) {
    users.push_front({product, usage, productName});
    if (usage == "Owner" || usage == "Provider") currentOwner = &users.front();
    ++userCount;
    return 0;
}

// currentOwner has to be reset together with the list, or it would point at a destroyed entry.
UINT CQYSWModules::DeleteUsersList() {
    users.clear();
    currentOwner = nullptr;
    userCount = 0;
    return 0;
}

UINT CQYSWModules::AddToMessage(const std::string&) { return 0; }

BOOL CQYSWModules::HasOtherUsers() { return users.empty() ? FALSE : TRUE; }

// The key component is asked first. If it does not go from not local to local, one of the module's
// features doing so is enough. The first path needs no RowComponent, since a key component that
// goes local can carry the rows itself.
BOOL CQYSWModules::IsBeingInstalled() {
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
    if (MsiGetComponentState(install, keyComponent.c_str(), &installed, &action) == ERROR_SUCCESS &&
        installed != INSTALLSTATE_LOCAL && action == INSTALLSTATE_LOCAL) {
        recordedComponent = keyComponent;
        recordedActionState = INSTALLSTATE_LOCAL;
        return TRUE;
    }
    BOOL result = FALSE;
    ForEachModuleFeature([&](const std::string& feature) {
        currentFeature = feature;
        INSTALLSTATE fInstalled = INSTALLSTATE_UNKNOWN, fAction = INSTALLSTATE_UNKNOWN;
        if (MsiGetFeatureState(install, feature.c_str(), &fInstalled, &fAction) != ERROR_SUCCESS) return;
        // A feature that is already local does not count, so a reinstall (3 to 3) is no
        // installation, while 2 to 3 is.
        if (fInstalled == INSTALLSTATE_LOCAL || fAction != INSTALLSTATE_LOCAL) return;
        Log({{2, "IsBeingInstalled - TRUE based on Feature"}, {3, feature}});
        result = TRUE;
        recordedActionState = fAction;
    });
    if (result) recordedComponent = RowComponent(true, INSTALLSTATE_LOCAL, "IsBeingInstalled");
    return result;
}

// Asks the key component and then the features registered under this product's key, not those of
// the package's tables as IsBeingInstalled does. Either can make the answer TRUE; removalConfirmed
// is set as well when QYUM_UNINSTALLDMT names a leaving feature.
BOOL CQYSWModules::IsBeingRemoved() {
    BOOL result = FALSE;
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
    if (MsiGetComponentState(install, keyComponent.c_str(), &installed, &action) == ERROR_SUCCESS &&
        installed == INSTALLSTATE_LOCAL) {
        // The key component is installed and has no change planned, so the module stays and the
        // features are not consulted.
        if (action == INSTALLSTATE_UNKNOWN) return FALSE;
        if (action == INSTALLSTATE_ABSENT) {
            result = TRUE;  // the key component carries the rows unless another product keeps it (RowComponent)
            recordedActionState = INSTALLSTATE_ABSENT;
        }
    }
    bool byFeature = false;
    const std::string shared = PropertyText(install, "QYUM_UNINSTALLDMT");
    const auto features = SubkeyNames(HKEY_LOCAL_MACHINE, ProductKey(productCode) + "\\Features");
    for (const std::string& feature : features.value_or(std::vector<std::string>{})) {
        currentFeature = feature;
        INSTALLSTATE fInstalled = INSTALLSTATE_UNKNOWN, fAction = INSTALLSTATE_UNKNOWN;
        if (MsiGetFeatureState(install, feature.c_str(), &fInstalled, &fAction) != ERROR_SUCCESS) continue;
        // Local to absent (3 to 2) is a removal; 3 to -1, with no change planned, and 2 to 2,
        // never installed, are not.
        if (fInstalled != INSTALLSTATE_LOCAL || fAction != INSTALLSTATE_ABSENT) continue;
        result = TRUE;
        byFeature = true;
        recordedActionState = INSTALLSTATE_ABSENT;
        // Whole names: a confirmation for "CoreExtras" does not let "Core" go.
        if (ListHoldsName(shared, feature)) removalConfirmed = true;
    }
    if (result) recordedComponent = RowComponent(byFeature, INSTALLSTATE_ABSENT, "IsBeingRemoved");
    return result;
}

// A component whose action does not change, or one that stays for another product, has no rows carried out
// by the installer: a row naming it, or naming no component, would be lost.
bool CQYSWModules::KeyComponentCarries(INSTALLSTATE action) {
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, keyAction = INSTALLSTATE_UNKNOWN;
    if (MsiGetComponentState(install, keyComponent.c_str(), &installed, &keyAction) != ERROR_SUCCESS || keyAction != action)
        return false;
    // Other clients matter for a removal alone: a component going local is carried out whoever
    // else uses it.
    if (action != INSTALLSTATE_ABSENT) return true;
    const auto clients = ComponentClients(keyComponentId);
    // With Alpha running, a client list of Alpha alone, or an empty one, gives true; Alpha and
    // Beta gives false, because the component stays for Beta.
    return std::none_of(clients.begin(), clients.end(), [&](const std::string& c) { return !IsRunningProduct(c); });
}

// Chooses the component for the registry rows. With nonModuleFirst the order is another changing
// component, then the key component; without it the key component comes first. The result is empty
// when neither changes as asked.
std::string CQYSWModules::RowComponent(bool nonModuleFirst, INSTALLSTATE action, const char* question) {
    const NonModuleComponents& found = LibraryComponents();
    const std::string& nonModule = action == INSTALLSTATE_LOCAL ? found.goingLocal : found.goingAbsent;
    if (nonModuleFirst && !nonModule.empty()) return nonModule;
    if (KeyComponentCarries(action)) {
        if (nonModuleFirst)
            Log({{2, std::string(question) + " - no other component changes: the registry rows go with the key component"},
                 {3, keyComponent}});
        return keyComponent;
    }
    if (!nonModule.empty()) return nonModule;
    Log({{2, std::string(question) + " - no component carries the registry rows: they are written at once"},
         {3, keyComponent}});
    return {};
}

int CQYSWModules::WriteAtOnce(const char* operation, const std::string& key, const TypedValue& value) {
    const int rc = zanfell::WriteAtOnce(key, value);
    if (rc != kRegOk) LogFailure(operation, key, value.name, rc);
    return rc;
}

int CQYSWModules::DeleteAtOnce(const char* operation, const std::string& key, const std::string& valueName) {
    const int rc = zanfell::DeleteAtOnce(key, valueName);
    if (rc != kRegOk) LogFailure(operation, key, valueName, rc);
    return rc;
}

void CQYSWModules::LogFailure(const std::string& operation, const std::string& key, const std::string& valueName,
                              long status) {
    Log({{2, operation + " - write failed"}, {3, key}, {4, valueName}, {5, std::to_string(status)}});
}

// No value means the feature key could not be listed, while an empty list means that no name was
// left. A name such as "Shared TARGETDIR=C:" is logged and dropped.
std::optional<std::vector<std::string>> CQYSWModules::PlainFeatureNames(const std::string& product, const char* operation) {
    auto names = SubkeyNames(HKEY_LOCAL_MACHINE, ProductKey(product) + "\\Features");
    if (!names) return names;
    std::vector<std::string> plain;
    for (std::string& name : *names) {
        if (IsPlainFeatureName(name)) {
            plain.push_back(std::move(name));
        } else {
            Log({{2, std::string(operation) + " - not a feature name, left out"}, {3, product}, {4, name}});
        }
    }
    return plain;
}

VersionOrder CQYSWModules::Compare() const { return CompareVersions(moduleId, newVersion, installedVersion); }

BOOL CQYSWModules::IsUpgradeOrEqual() {
    const BOOL answer = Compare() != VersionOrder::Older ? TRUE : FALSE;
    // Field 0 is the template of the message, with [n] replaced by field n. Field 3 is not named
    // in it, so the method name does not appear in the formatted text.
    MsiRecordSetString(logRecord, 0, "New version [2]. Old version [4]. Upgrade or equal? -  [5]");
    Log({{3, "IsUpgradeOrEqual"},
         {2, VersionText(newVersion)},
         {4, VersionText(installedVersion)},
         {5, answer ? "True" : "False"}});
    return answer;
}

// Equal versions count as an upgrade when REINSTALLMODE contains a lower-case e, the mode that
// also replaces files of equal version: "emus" gives TRUE, "omus" FALSE. An older version stays
// FALSE in both.
BOOL CQYSWModules::IsUpgrade() {
    const VersionOrder order = Compare();
    BOOL answer = order == VersionOrder::Newer ? TRUE : FALSE;
    // The special numbering rule never answers "same", so equal versions are always the plain comparison's.
    if (order == VersionOrder::Same && PropertyText(install, "REINSTALLMODE").find('e') != std::string::npos)
        answer = TRUE;
    Log({{2, "IsUpgrade"}, {3, answer ? "True" : "False"}});
    return answer;
}

// A missing row is no error: the result is 0 and text keeps what the caller put there, so a
// default can be set beforehand. An existing row with an empty Value does overwrite it.
UINT CQYSWModules::GetQYProperty(const char* property, std::string& text) {
    std::optional<std::string> value;
    const UINT rc = ForEachRow(database,
                               "SELECT `Value` FROM QYModuleComponentProperty WHERE ModuleID = ? AND KeyComponent = ? "
                               "AND `Property` = ?",
                               {moduleId, keyComponent, Text(property)}, [&](MSIHANDLE row) {
                                   value = RecordText(row, 1);
                                   return false;
                               });
    if (rc != ERROR_SUCCESS && rc != static_cast<UINT>(ERROR_NO_MORE_ITEMS)) return kNotFound;
    if (value) text = *value;
    return 0;
}

// number changes only if the text parses, so after ERROR_INVALID_DATA the caller still has its old
// value. The status of the text lookup is not used; a failed lookup leaves the text empty for the
// parser.
UINT CQYSWModules::GetQYProperty(const char* property, int& number) {
    std::string text;
    GetQYProperty(property, text);
    const auto parsed = ParseVersionNumber(text);
    if (!parsed) {
        Log({{2, "GetQYProperty - number out of range"}, {3, Text(property)}, {4, text}});
        return static_cast<UINT>(ERROR_INVALID_DATA);
    }
    number = *parsed;
    return 0;
}

UINT CQYSWModules::PrepareForUninstall() { return 0; }
