// The module custom actions end to end: DetectModuleUpgradeInfo, RemoveHangingModuleRegistrations and
// UninstallWarningDialog run through msi-run on packages the tests build, one installation after another.
#include <gtest/gtest.h>

#include <functional>

#include "installer/zanfell/pending_journal.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/tests/msi_run_fixture.h"
#include "platform/msi/installed_products.h"
#include "tests/msipackage/test_package.h"

using namespace zanfell;
using qy::msitest::TestPackage;

namespace {

using namespace zanfell::test;

// Checks the module actions from outside, by what a run prints and what it leaves in the registry.
// A test builds a package, runs it once with --complete to get an installed product, and then runs
// it again with other properties to see the effect of a removal or a repair. Installed products
// and registry values carry over from run to run within a test, so the order of the runs is part
// of each scenario. A run without --complete shows what was planned and what the action wrote
// itself.
class ModuleActions : public zanfell::test::MsiRunFixture {
protected:
    // The file name joins name and version, so two versions of one product can exist side by side,
    // and the returned path can be reopened with TestPackage::Existing to change tables between
    // runs.
    std::string Package(const std::string& product, const std::string& name, const std::string& version = "1.0.0.0.0") {
        const std::string path = PackagePath(name + "-" + version);
        TestPackage::Product(path, product, name, kModule, version);
        return path;
    }
    std::vector<std::string> Run(const std::string& package, const std::vector<std::string>& actions,
                                 std::vector<std::string> extra = {}) {
        return RunLibrary(QY_ZANFELL, package, actions, std::move(extra));
    }
    // Another product registered for the module (its product key with a feature) and known to the machine.
    static void OtherProduct(const std::string& product, const std::string& name, const std::string& usage) {
        // Both halves are needed: DetectUpgradeInfo passes over a product the machine does not
        // know as installed, and one whose product key has no feature subkey.
        RegWriteString(HKEY_LOCAL_MACHINE, ProductKey(kModule, product), "Usage", usage);
        RegWriteString(HKEY_LOCAL_MACHINE, ProductKey(kModule, product) + "\\Features\\Shared", kModule, "1");
        qy::msi::machine::RegisterProduct(product, name, {{"Shared", INSTALLSTATE_LOCAL}});
    }
    // The journal's pending deletes: {Key, ValueName} of every row.
    static std::vector<std::pair<std::string, std::string>> PendingDeletes() {
        std::vector<std::pair<std::string, std::string>> rows;
        // If the journal key does not exist the list is empty, so tests can compare against an
        // empty result without creating the key.
        for (const std::string& id : SubkeyNames(HKEY_LOCAL_MACHINE, kPendingDeleteKey).value_or(std::vector<std::string>{}))
            rows.emplace_back(Value(kPendingDeleteKey + id, "Key"), Value(kPendingDeleteKey + id, "ValueName"));
        // Subkeys come in the order of their ids, which says nothing about the content; sorting
        // lets a test compare with a sorted list of expected rows.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// Alpha is the sole product, so installing makes it Owner and removing it leaves the module
// without clients. The second run is not completed, hence the check is on the journal and the log
// rather than on a vanished key.
TEST_F(ModuleActions, AProductInstallsItsModuleAndOnLeavingMarksItForDeletion) {
    const std::string alpha = Package(kAlpha, "Alpha");
    auto out = Run(alpha, {"DetectModuleUpgradeInfo"}, {"--complete"});
    EXPECT_TRUE(Has(out, "action DetectModuleUpgradeInfo = 0"));
    EXPECT_EQ(Value(ProductKey(kModule, kAlpha), "Usage"), "Owner");
    EXPECT_EQ(Number(ModuleKey(kModule), "VersionMajor"), 1);
    // An installation must leave no pending delete, otherwise the rows found after the next run
    // could not be put down to the removal.
    EXPECT_TRUE(PendingDeletes().empty());

    out = Run(alpha, {"DetectModuleUpgradeInfo"}, {"--property", "REMOVE=ALL"});
    EXPECT_TRUE(Has(out, "action DetectModuleUpgradeInfo = 0"));
    EXPECT_TRUE(Has(out, "log: Vanishing product: " + kAlpha));
    EXPECT_TRUE(Has(out, "log: Module " + kModule + " has 1 clients"));
    EXPECT_TRUE(Has(out, "log: Delete Registry Value " + ModuleKey(kModule) + "\\-"));
    // The value name "-" marks the whole key, not one value. The row id is compared literally, so
    // a change in how ids are built shows up here.
    EXPECT_EQ(Value(kPendingDeleteKey + "qyumdefreg1369.0", "Key"), ModuleKey(kModule));
    EXPECT_EQ(Value(kPendingDeleteKey + "qyumdefreg1369.0", "ValueName"), "-");
}

// An Owner leaving while two other products use the module: its version values and its own product key are
// marked, nothing else.
TEST_F(ModuleActions, AVanishingOwnerAmongOthersMarksOnlyItsOwnRegistration) {
    const std::string alpha = Package(kAlpha, "Alpha");
    // Alpha has to be installed before the other two are registered, so that it becomes Owner
    // without meeting them.
    Run(alpha, {"DetectModuleUpgradeInfo"}, {"--complete"});
    OtherProduct(kBeta, "Beta", "User");
    OtherProduct(kGamma, "Gamma", "User");

    const auto out = Run(alpha, {"RemoveHangingModuleRegistrations"}, {"--property", "REMOVE=ALL"});
    // The three clients are Alpha itself, Beta and Gamma; the leaving product is still counted.
    EXPECT_TRUE(Has(out, "log: Module " + kModule + " has 3 clients"));
    // Six rows in all: one for Alpha's whole product key and five for the version values. The
    // module key must not be marked with "-", since Beta and Gamma still have their registrations
    // beneath it.
    std::vector<std::pair<std::string, std::string>> expected = {{ProductKey(kModule, kAlpha), "-"}};
    for (const char* value : {"VersionMajor", "VersionMinor", "VersionUpdate", "VersionPhase", "VersionBuild"})
        expected.emplace_back(ModuleKey(kModule), value);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PendingDeletes(), expected);
}

// A shared component that the leaving product used together with another product goes absent for this
// product, so the module is seen being removed; the machine keeps it for the other product.
TEST_F(ModuleActions, ASharedModuleLeavingOneOfTwoProductsIsSeenBeingRemoved) {
    Run(Package(kAlpha, "Alpha", "1.0.0.0.0"), {"DetectModuleUpgradeInfo"}, {"--complete"});
    const std::string beta = Package(kBeta, "Beta", "1.0.0.0.0");
    Run(beta, {"DetectModuleUpgradeInfo"}, {"--complete"});
    // Beta brings the same version as Alpha, and an equal version is enough to take over
    // ownership. The rest of the test is about a leaving Owner, so it stops here if that did not
    // happen.
    ASSERT_EQ(Value(ProductKey(kModule, kBeta), "Usage"), "Owner");

    // Beta, the Owner, leaves while Alpha still uses the module: it stays as the module's Provider.
    const auto out = Run(beta, {"DetectModuleUpgradeInfo"}, {"--property", "REMOVE=ALL", "--states", "--complete"});
    // The two numbers are the installed and the requested state, 3 being local: the action has
    // turned the removal of Shared into keeping it.
    EXPECT_TRUE(Has(out, "feature Shared 3 3"));
    EXPECT_EQ(Value(ProductKey(kModule, kBeta), "Usage"), "Provider");
    // Since Beta keeps Shared, the component still has both products as clients even after Beta's
    // removal was carried out.
    EXPECT_EQ(qy::msi::machine::Clients("{5D7E0C11-2B3A-4C5D-9E6F-7A8B9C0D1E2F}").size(), 2u);
}

TEST_F(ModuleActions, AFeatureWithoutAComponentThatStaysIsSetAbsent) {
    const std::string alpha = Package(kAlpha, "Alpha");
    // Docs has no parent and no row tying a component to it. It is added before the first run so
    // that it gets installed with the other features.
    TestPackage::Existing(alpha).Row("Feature", {"Docs", nullptr, "Docs", nullptr, 1, 1, nullptr, 0});
    Run(alpha, {"StripIEVers"}, {"--complete"});  // installs every feature, Docs included

    // No REMOVE property is given, so a feature that changes state in this run does so through the
    // action alone.
    const auto out = Run(alpha, {"RemoveHangingModuleRegistrations"}, {"--states"});
    EXPECT_TRUE(Has(out, "log: Setting state of feature Docs to absent: it has no active component."));
    // From local (3) to absent (2); for Main the -1 means that no change is requested.
    EXPECT_TRUE(Has(out, "feature Docs 3 2"));
    EXPECT_TRUE(Has(out, "feature Main 3 -1"));  // its child Shared stays
    // Dropping one feature is not the product leaving, so the module's registration must not be
    // marked.
    EXPECT_EQ(CountStarting(out, "log: Vanishing product"), 0u);
    EXPECT_TRUE(PendingDeletes().empty());
}

// The dialog text is checked through the rows the action adds to the Control table, one Text
// control for each remaining product.
TEST_F(ModuleActions, TheWarningDialogListsTheOtherProductsOfAModuleBeingRemoved) {
    const std::string alpha = Package(kAlpha, "Alpha");
    Run(alpha, {"DetectModuleUpgradeInfo"}, {"--complete"});
    OtherProduct(kBeta, "Beta Suite", "User");
    OtherProduct(kGamma, "Gamma Tools", "User");

    const auto out = Run(alpha, {"UninstallWarningDialog"},
                         {"--property", "REMOVE=ALL", "--dump", "Control", "--show", "QYUM_UNINSTALLDMT"});
    const std::string dialog = "UninstallWarningDialog.6C2D8E31_4A7F_4B90_8E15_D3A2C7F90B46";
    // After the control name and type come X, Y, width and height. The first product stands at Y
    // 100 and the next at 115, one control height of 15 further down.
    EXPECT_TRUE(Has(out, "row Control: " + dialog + "|NB2222222-2222-4333-8444-555555555555N|Text|15|100|350|15|3||Beta Suite||"));
    EXPECT_TRUE(Has(out, "row Control: " + dialog + "|NC3333333-2222-4333-8444-555555555555N|Text|15|115|350|15|3||Gamma Tools||"));
    EXPECT_TRUE(Has(out, "property QYUM_UNINSTALLDMT=ALL"));
    EXPECT_TRUE(Has(out, "action UninstallWarningDialog = 0"));

    // Nothing is removed: no control, and the property stays unset.
    const auto kept = Run(alpha, {"UninstallWarningDialog"}, {"--dump", "Control", "--show", "QYUM_UNINSTALLDMT"});
    EXPECT_EQ(CountStarting(kept, "row Control:"), 0u);
    EXPECT_TRUE(Has(kept, "property QYUM_UNINSTALLDMT="));
}

TEST_F(ModuleActions, AForcedUninstallMarksTheModuleKeyUnderTheModuleId) {
    const std::string alpha = Package(kAlpha, "Alpha");
    Run(alpha, {"DetectModuleUpgradeInfo"}, {"--complete"});
    // The row is added after the installation so that the first run is an ordinary one. Its
    // columns are module, key component, property and value, the ones GetQYProperty looks up.
    TestPackage::Existing(alpha).Row("QYModuleComponentProperty", {kModule, "ModKey", "ForceUninstall", "Remove"});

    const auto out = Run(alpha, {"DetectModuleUpgradeInfo"}, {"--property", "REMOVE=ALL"});
    EXPECT_TRUE(Has(out, "log: 1: ForceUninstall value 2: Remove"));
    // A forced removal is journalled under the module id itself instead of a numbered id, and it
    // marks the whole module key.
    EXPECT_EQ(Value(kPendingDeleteKey + kModule, "Key"), ModuleKey(kModule));
    EXPECT_EQ(Value(kPendingDeleteKey + kModule, "ValueName"), "-");
    // Neither the last-uninstall step nor the role steps ran: the registration is still in place.
    EXPECT_EQ(Value(ProductKey(kModule, kAlpha), "Usage"), "Owner");
}

// Started by another product's module manager, a User's module goes only when its own features go, whatever
// REMOVE names; and a removal that names "SharedExtras" is not one of "Shared".
TEST_F(ModuleActions, TheRemoveListCountsOnlyForAUserRunByItself) {
    // Beta's 2.0.0.0.0 has to be there first: Alpha's older 1.0.0.0.0 then keeps it and registers
    // as a User, the role this test is about.
    Run(Package(kBeta, "Beta", "2.0.0.0.0"), {"DetectModuleUpgradeInfo"}, {"--complete"});
    const std::string alpha = Package(kAlpha, "Alpha", "1.0.0.0.0");
    Run(alpha, {"DetectModuleUpgradeInfo"}, {"--complete"});
    ASSERT_EQ(Value(ProductKey(kModule, kAlpha), "Usage"), "User");

    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool unregistered;
    };
    // Shared=-1 says that no change is planned for the feature, so REMOVE alone speaks for a
    // removal. The cases share one machine, and the last one deletes Alpha's registration, so it
    // has to stay last.
    const Case cases[] = {
        {"by the module manager", {"--property", "REMOVE=Shared", "--property", "QYUPDMGR=True", "--feature", "Shared=-1"}, false},
        {"another feature's name", {"--property", "REMOVE=SharedExtras", "--feature", "Shared=-1"}, false},
        {"by itself", {"--property", "REMOVE=Shared", "--feature", "Shared=-1"}, true},
    };
    for (const Case& c : cases) {
        Run(alpha, {"DetectModuleUpgradeInfo"}, c.options);
        EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, ProductKey(kModule, kAlpha)), !c.unregistered) << c.name;
    }
}

// A write that fails is said in the log with what it wrote and its status; the action still returns 0.
TEST_F(ModuleActions, EveryFailedWriteIsLogged) {
    // 300 characters with the braces, and the module id below has 307. A registry key name can
    // hold 255, so creating a key with either name fails.
    const std::string longCode = "{" + std::string(298, 'D') + "}";
    const std::string longModule = "QYLong." + std::string(300, 'M');
    // run is a function so that its packages are built and installed when the loop reaches the
    // case, not while the table is set up.
    struct Case {
        const char* name;
        std::function<std::vector<std::string>()> run;
        std::string logged;
    };
    const Case cases[] = {
        {"a package without a Registry table",
         [&] {
             const std::string alpha = Package(kAlpha, "Alpha");
             // Without the Registry table the temporary row cannot be inserted, so the failure
             // comes from the package's database and not from the registry.
             TestPackage::Existing(alpha).DropTable("Registry");
             return Run(alpha, {"DetectModuleUpgradeInfo"});
         },
         "2: DeferredRegSetString - temporary Registry row qyumdefreg1311.0 - write failed 3: " + ModuleKey(kModule) +
             " 4: VersionMajor 5: 1615"},
        {"a product code too long for a key",
         [&] {
             // A newer version must already be installed, so that the long-named product registers
             // as a User of it and fails on writing its own feature key.
             Run(Package(kBeta, "Beta", "2.0.0.0.0"), {"DetectModuleUpgradeInfo"}, {"--complete"});
             return Run(Package(longCode, "Long", "1.0.0.0.0"), {"DetectModuleUpgradeInfo"});
         },
         "2: RegisterModuleInfo - write failed 3: " + ProductKey(kModule, longCode) + "\\Features\\Shared 4: " + kModule +
             " 5: 8"},
        {"a module id too long for a key",
         [&] {
             const std::string path = PackagePath("LongModule");
             TestPackage::Product(path, kAlpha, "Alpha", longModule, "1.0.0.0.0")
                 .Row("QYModuleComponentProperty", {longModule, "ModKey", "ForceUninstall", "Remove"});
             Run(path, {"DetectModuleUpgradeInfo"}, {"--complete"});
             // ForceUninstall uses the module id as the name of the journal row, so here it is the
             // journal entry that exceeds the key length.
             return Run(path, {"DetectModuleUpgradeInfo"}, {"--property", "REMOVE=ALL"});
         },
         "log: 1: ForceUninstall - journal row not written 2: " + kPendingDeleteKey + longModule + " 3: 8"},
    };
    for (const Case& c : cases) {
        const auto out = c.run();
        // A failed write must not fail the action, because a non-zero result could end the whole
        // installation.
        EXPECT_TRUE(Has(out, "action DetectModuleUpgradeInfo = 0")) << c.name;
        EXPECT_TRUE(HasPart(out, c.logged)) << c.name << ": " << c.logged;
    }
}

TEST_F(ModuleActions, APackageWithoutModulesIsLeftAlone) {
    const std::string alpha = Package(kAlpha, "Alpha");
    Run(alpha, {"DetectModuleUpgradeInfo"}, {"--complete"});
    // Alpha stays registered for the module and is being removed, yet without QYUpgrade the
    // package names no module to act on.
    TestPackage::Existing(alpha).DropTable("QYUpgrade");
    const auto out = Run(alpha, {"DetectModuleUpgradeInfo"}, {"--property", "REMOVE=ALL"});
    EXPECT_TRUE(Has(out, "action DetectModuleUpgradeInfo = 0"));
    EXPECT_EQ(CountStarting(out, "log: Vanishing product"), 0u);
    EXPECT_TRUE(PendingDeletes().empty());
}

// In a deferred action the database is not available: each action logs that and changes nothing.
TEST_F(ModuleActions, DeferredTheModuleActionsChangeNothing) {
    const std::string alpha = Package(kAlpha, "Alpha");
    const auto out = Run(alpha, {"DetectModuleUpgradeInfo", "RemoveHangingModuleRegistrations", "UninstallWarningDialog"},
                         {"--deferred", "--property", "REMOVE=ALL"});
    for (const char* action : {"DetectModuleUpgradeInfo", "RemoveHangingModuleRegistrations", "UninstallWarningDialog"}) {
        EXPECT_TRUE(Has(out, std::string("action ") + action + " = 0")) << action;
        EXPECT_TRUE(Has(out, std::string("log: 1: ") + action + " 2: the installation's database is not available")) << action;
    }
    // Not even detection may write: a key here would mean that an action went on without its
    // database.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ModuleKey(kModule)));
    EXPECT_TRUE(PendingDeletes().empty());
}

}  // namespace
