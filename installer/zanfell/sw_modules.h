#pragma once
// CQYSWModules: one shared installer module for one product during one installation. It reads what the
// module registry says about the module (its installed version and the products that use it), answers what
// this installation does to the module, and registers, hands over or removes the module's registration.
//
// Ownership: the object owns its list of other users and its database handle; the log record is left to the
// caller's final release of all installer handles. One object lives for one module of one custom-action run,
// on that run's thread. Every member is exported (the class is part of the library's interface).
//
// Writes "at once" go straight to the registry; "deferred" writes make a journal row (pending_journal.h) and
// a temporary Registry or RemoveRegistry row of the running installation naming the recorded component, so
// the installer carries them out in its script.
#include <functional>
#include <initializer_list>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "installer/zanfell/module_version.h"
#include "installer/zanfell/registry_routines.h"
#include "platform/msi/msi_api.h"
#include "platform/win32/registry.h"

enum ModuleInstalledStates { ModuleNone = 0, ModuleUser = 1, ModuleOwner = 2, ModuleProvider = 3 };

// Another product that uses the module.
struct ModuleUserEntry {
    std::string productCode;
    std::string usage;  // "User", "Owner" or "Provider"
    std::string productName;
};

class CQYSWModules {
public:
    // Leaves the object unusable but safe to destroy; only the five-argument constructor makes a usable one.
    CQYSWModules() = default;
    CQYSWModules(MSIHANDLE install, const char* productCode, const char* moduleId, const char* keyComponent,
                 const char* keyComponentId);
    ~CQYSWModules();
    CQYSWModules(const CQYSWModules&) = delete;
    CQYSWModules& operator=(const CQYSWModules&) = delete;

    // ---- state and detection ----
    UINT DetectUpgradeInfo();
    BOOL HasOtherUsers();
    BOOL IsBeingInstalled();
    BOOL IsBeingRemoved();
    BOOL IsUpgradeOrEqual();
    BOOL IsUpgrade();
    // 0, or 1168 when the package has no QYModuleComponentProperty table; with no row the text stays as it was.
    UINT GetQYProperty(const char* property, std::string& text);
    // 0; ERROR_INVALID_DATA (13) for a number outside the signed 32-bit range, which leaves number unchanged.
    UINT GetQYProperty(const char* property, int& number);
    UINT PrepareForUninstall();

    // ---- deferred registry writes ----
    UINT DeferredRegSetString(HKEY root, const std::string& key, const std::string& valueName, const std::string& value);
    UINT DeferredRegSetDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD number);
    // The value name "-" deletes the whole key.
    UINT DeferredRegDel(HKEY root, const std::string& key, const std::string& valueName);

    // ---- registration and hand-over ----
    void SetProductUsage(const std::string& productCode, ModuleInstalledStates state);
    UINT RegisterModuleInfo(ModuleInstalledStates state);
    UINT UnregisterModuleInfo();
    UINT RegisterFeatureParent();
    UINT UseInstalledVersion();
    UINT RemoveInstalledVersion();
    UINT BecomeOwner();
    UINT BecomeProvider();
    UINT UninstallProvider();
    UINT DoNotInstall();
    UINT DoNotUninstall();
    UINT ResetActionState(INSTALLSTATE state);
    UINT UninstallLegacyInstance();
    // Adds " /s" after the program name "unwise32.exe"; E_FAIL for a null text.
    static HRESULT MakeUnwiseSilent(std::string* commandLine);
    int UninstallAskYesNo();
    UINT FirstInstallProc();
    UINT LastUninstallProc();

    // Row counter of DeferredRegSetString and DeferredRegDel (pending_journal.h).
    static int tempRegSerial;

    // ---- state (read by the custom actions that drive the object) ----
    std::list<ModuleUserEntry> users;          // most recently found first
    const ModuleUserEntry* currentOwner = nullptr;  // the latest listed "Owner" or "Provider"
    int userCount = 0;
    MSIHANDLE install = 0;
    MSIHANDLE database = 0;
    std::string moduleId;
    std::string keyComponent;
    std::string keyComponentId;
    std::string currentFeature;
    std::string productCode;
    bool removalConfirmed = false;
    std::string recordedComponent;
    INSTALLSTATE recordedActionState = INSTALLSTATE_UNKNOWN;
    zanfell::NewVersion newVersion{};
    zanfell::InstalledVersion installedVersion{};
    bool launchedByUpgrade = false;
    ModuleInstalledStates role = ModuleNone;
    bool notYetInstalled = true;
    bool lastUser = true;
    MSIHANDLE logRecord = 0;

private:
    UINT AddToUserList(const std::string& product, const std::string& usage, const std::string& productName);
    UINT DeleteUsersList();
    UINT AddToMessage(const std::string& product);
    UINT UninstallProviderFeatures_Install(const std::string& provider);
    UINT UninstallProviderFeatures_Maintenance(const std::string& provider);

    // The component that carries this installation's registry rows for the module going to action (local or
    // absent): the package's non-module component with that action (first when nonModuleFirst), else the key
    // component when the installer carries out its rows (its action is that one and, going absent, no other
    // product uses it); none otherwise, and the deferred writes then go at once. A fallback is logged.
    std::string RowComponent(bool nonModuleFirst, INSTALLSTATE action, const char* question);
    bool KeyComponentCarries(INSTALLSTATE action);
    // Changes at once, their earlier values saved for a rollback (pending_journal.h); a failure is logged.
    int WriteAtOnce(const char* operation, const std::string& key, const zanfell::TypedValue& value);
    int DeleteAtOnce(const char* operation, const std::string& key, const std::string& valueName);
    void LogFailure(const std::string& operation, const std::string& key, const std::string& valueName, long status);
    // The feature names under a product's "Features" key that are plain feature names; any other is logged
    // and left out, as it would reach a nested installation's settings. nullopt when the key does not open.
    std::optional<std::vector<std::string>> PlainFeatureNames(const std::string& product, const char* operation);
    std::string ModuleKey() const;
    std::string ProductKey(const std::string& product) const;
    bool IsRunningProduct(const std::string& product) const;
    zanfell::VersionOrder Compare() const;
    void Log(std::initializer_list<std::pair<UINT, std::string>> fields, bool clear = true);
    // The features that hold the key component; the walk's status (ERROR_NO_MORE_ITEMS when it ran to the end).
    UINT ForEachModuleFeature(const std::function<void(const std::string& feature)>& each);
};
