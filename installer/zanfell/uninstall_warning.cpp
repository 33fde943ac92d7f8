// UninstallWarningDialog: the other products that still share a module which the running removal takes away.
#include <string>

#include "installer/zanfell/custom_actions.h"
#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/module_actions.h"
#include "installer/zanfell/module_manager.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/whole_tokens.h"

namespace zanfell {

namespace {

// The step equals the height of 15 given to each text control, so the lines follow each other
// without overlap: 100, 115, 130.
constexpr int kFirstControlY = 100;
constexpr int kControlStep = 15;

// The position outlives a single call, because each warning is added by its own call of
// AddWarningTextControl and has to go below the one before.
int& NextControlY() {
    static int y = kFirstControlY;
    return y;
}

bool IsInstalled(INSTALLSTATE s) { return s == INSTALLSTATE_LOCAL || s == INSTALLSTATE_SOURCE; }

// The dialog carries the GUID part of the module manager's own module id (after its period).
std::string WarningDialogName() {
    // The search result plus 1 starts behind the period. An id without a period would be used
    // whole, since npos + 1 is 0.
    const std::string_view id = kModuleManagerId;
    return "UninstallWarningDialog." + std::string(id.substr(id.find('.') + 1));
}

// Whether the key component leaves this product: it goes absent, or it is installed and no feature that
// holds it stays.
bool ModuleGoesAway(MSIHANDLE install, MSIHANDLE database, const std::string& keyComponent) {
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
    // If the installer cannot tell the component's state, the module counts as staying and no
    // warning is shown.
    if (MsiGetComponentState(install, keyComponent.c_str(), &installed, &action) != ERROR_SUCCESS) return false;
    if (action == INSTALLSTATE_ABSENT) return true;
    if (!IsInstalled(installed)) return false;
    // The value is overwritten for each feature, not collected, so the loop has to end at the
    // first feature that stays; a later one that leaves would otherwise undo the answer. A
    // component without any feature row counts as leaving.
    bool heldOn = false;
    ForEachRow(database, "SELECT FeatureComponents.Feature_ FROM FeatureComponents WHERE Component_ = ?", {keyComponent},
               [&](MSIHANDLE row) {
                   const std::string feature = RecordText(row, 1);
                   INSTALLSTATE fInstalled = INSTALLSTATE_UNKNOWN, fAction = INSTALLSTATE_UNKNOWN;
                   heldOn = MsiGetFeatureState(install, feature.c_str(), &fInstalled, &fAction) == ERROR_SUCCESS &&
                            IsInstalled(fInstalled) && fAction != INSTALLSTATE_ABSENT;
                   return !heldOn;
               });
    return !heldOn;
}

// Other products matter only if this one is recorded as "Provider" or "Owner" of the module. A
// missing Usage value leaves the text empty and ends the check here.
void WarnOtherProducts(MSIHANDLE install, MSIHANDLE database, const std::string& product, const std::string& moduleId) {
    std::string usage;
    RegReadString(HKEY_LOCAL_MACHINE, ProductKey(moduleId, product), "Usage", usage);
    if (usage != "Provider" && usage != "Owner") return;
    for (const std::string& other :
         SubkeyNames(HKEY_LOCAL_MACHINE, ModuleKey(moduleId) + "\\Products").value_or(std::vector<std::string>{})) {
        if (SameText(other, product)) continue;
        // The property is set for any other product in the module's list, even one whose name
        // cannot be found and which therefore gets no line in the dialog.
        MsiSetProperty(install, "QYUM_UNINSTALLDMT", "ALL");
        if (const auto name = InstalledProductName(other)) {
            const UINT rc = AddWarningTextControl(install, database, other, *name);
            if (rc != ERROR_SUCCESS)
                LogInfo(install, {{1, "UninstallWarningDialog - control not added"}, {2, other}, {3, std::to_string(rc)}});
        }
    }
}

}  // namespace

// The braces of the product code give way to an N at each end, which gives each product its own
// control name: {D4...55} becomes ND4...55N. The row is temporary, so the package file itself does
// not change.
UINT AddWarningTextControl(MSIHANDLE install, MSIHANDLE database, const std::string& productCode,
                           const std::string& productName) {
    (void)install;
    // An empty code would make substr(1) throw.
    if (productCode.size() < 2) return static_cast<UINT>(ERROR_INVALID_PARAMETER);
    const std::string control = "N" + productCode.substr(1, productCode.size() - 2) + "N";
    int& y = NextControlY();
    // Columns: Dialog_, Control, Type, X, Y, Width, Height, Attributes, Property, Text, Control_Next, Help.
    const UINT rc = InsertTemporaryRow(database, "SELECT * FROM Control",
                                       {Text(WarningDialogName()), Text(control), Text("Text"), Number(15), Number(y),
                                        Number(350), Number(15), Number(3), Text(""), Text(productName), Text(""), Text("")});
    // The position moves only after a row went in, so a failed insert leaves no gap.
    if (rc == ERROR_SUCCESS) y += kControlStep;
    return rc;
}

}  // namespace zanfell

using namespace zanfell;

// The action goes through the key components of the modules in QYUpgrade, and for each one that
// leaves with this removal it adds the other products to the dialog. It answers 0 in every case,
// so a failed query or warning does not stop the removal.
extern "C" UINT UninstallWarningDialog(MSIHANDLE install) {
    const Handle database = ActiveDatabase(install, "UninstallWarningDialog");
    if (!database.get()) return 0;
    const std::string product = PropertyText(install, "ProductCode");
    // The fetch result is logged once: as 0 at the first row, or after the loop with the query's
    // status if no row came.
    bool first = true;
    const UINT rc = ForEachRow(
        database.get(),
        "SELECT FeatureComponents.Feature_, Title, KeyComponent, ModuleID FROM Feature, FeatureComponents, QYUpgrade, "
        "Component WHERE Component_ = Component AND Component = KeyComponent AND Feature.Feature = FeatureComponents.Feature_",
        {}, [&](MSIHANDLE row) {
            if (first) LogInfo(install, {{1, "Uninstall Warning: Fetch returned"}, {2, "0"}});
            first = false;
            if (ModuleGoesAway(install, database.get(), RecordText(row, 3)))
                WarnOtherProducts(install, database.get(), product, RecordText(row, 4));
            return true;
        });
    if (first) LogInfo(install, {{1, "Uninstall Warning: Fetch returned"}, {2, std::to_string(rc)}});
    return 0;
}
