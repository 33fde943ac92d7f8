// CQYSWModules end to end: setup packages run through msi-run, one installation after another on one
// machine (a registry file of the test's own), each scenario naming the operations its run performs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "installer/zanfell/module_manager.h"
#include "installer/zanfell/registry_routines.h"
#include "platform/win32/registry.h"
#include "tests/msipackage/test_package.h"
#include "installer/zanfell/tests/msi_run_fixture.h"
#include "tests/program_run.h"

using namespace zanfell;
using qy::msitest::TestPackage;
namespace fs = std::filesystem;

namespace {

using namespace zanfell::test;

// Drives the module class step by step: Run hands a list of step names to a test library, which
// logs each answer, and the tests compare those answers, dumped installer tables and the registry
// left behind. Unlike a run of the finished actions, the test itself picks the steps and so the
// branch that is followed, such as taking over the module or keeping the installed one. Products
// installed with --complete stay on the machine for the next run, which is how upgrades,
// hand-overs and removals are built up.
class ModuleScenarios : public zanfell::test::MsiRunFixture {
protected:
    // The module is not part of the file name, so two packages for different modules in one test
    // need a different name or version.
    std::string Package(const std::string& product, const std::string& name, const std::string& version,
                        const std::string& module = kModule) {
        const std::string path = PackagePath(name + "-" + version);
        TestPackage::Product(path, product, name, module, version);
        return path;
    }
    // Runs the steps; the output lines, with the run's exit status checked.
    std::vector<std::string> Run(const std::string& package, const std::string& steps, std::vector<std::string> extra = {}) {
        // The steps travel as an installer property, placed ahead of the extra options, and
        // RunModuleSteps is the one custom action that is run.
        extra.insert(extra.begin(), {"--property", "QYTEST_STEPS=" + steps});
        return RunLibrary(QY_MODULE_STEPS, package, {"RunModuleSteps"}, extra);
    }
    static std::string Features(const std::string& product) { return ProductKey(kModule, product) + "\\Features\\Shared"; }
};

// DetectUpgradeInfo has to come first, since the questions after it use what it read. BecomeOwner
// closes the list, after any installed version has been dealt with.
constexpr const char* kInstallSteps =
    "DetectUpgradeInfo;HasOtherUsers;IsBeingInstalled;IsUpgradeOrEqual;FirstInstallProc;RemoveInstalledVersion;"
    "BecomeOwner";

TEST_F(ModuleScenarios, OneProductInstallsTheModuleAndTakesItAway) {
    const std::string alpha = Package(kAlpha, "Alpha", "1.2.0.0.7");
    auto out = Run(alpha, kInstallSteps, {"--complete"});
    EXPECT_TRUE(Has(out, "log: step HasOtherUsers = 0"));
    EXPECT_TRUE(Has(out, "log: step IsBeingInstalled = 1"));
    // Nothing was installed, so the old version prints as five zeros and any new version counts as
    // an upgrade.
    EXPECT_TRUE(Has(out, "log: New version 1 2 0 0 7. Old version 0 0 0 0 0. Upgrade or equal? -  True"));
    EXPECT_EQ(Number(ModuleKey(kModule), "VersionMajor"), 1);
    EXPECT_EQ(Number(ModuleKey(kModule), "VersionMinor"), 2);
    EXPECT_EQ(Number(ModuleKey(kModule), "VersionBuild"), 7);
    EXPECT_EQ(Value(ProductKey(kModule, kAlpha), "Usage"), "Owner");
    EXPECT_EQ(Value(Features(kAlpha), kModule), "1");
    // The feature's parent is stored beside the module's value in the feature key.
    EXPECT_EQ(Value(Features(kAlpha), "Parent"), "Main");

    // DetectUpgradeInfo comes first again because each run starts with a fresh object that knows
    // nothing of the previous one.
    out = Run(alpha, "DetectUpgradeInfo;Role;LastUser;IsBeingRemoved;HasOtherUsers;LastUninstallProc;UnregisterModuleInfo",
              {"--property", "REMOVE=ALL", "--complete"});
    // 2 is the role of an Owner; the User further down answers 1.
    EXPECT_TRUE(Has(out, "log: step Role = 2"));
    // No other product is registered and Alpha is not a User, the two things that would clear
    // lastUser.
    EXPECT_TRUE(Has(out, "log: step LastUser = 1"));
    EXPECT_TRUE(Has(out, "log: step IsBeingRemoved = 1"));
    EXPECT_TRUE(Has(out, "log: step HasOtherUsers = 0"));
    // Number gives -1 for a value that does not exist, so the version is gone from the module key.
    EXPECT_EQ(Number(ModuleKey(kModule), "VersionMajor"), -1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ProductKey(kModule, kAlpha)));
}

// One story on one machine: every part needs the registrations left by the part before it, so the
// runs cannot be reordered or taken out singly.
TEST_F(ModuleScenarios, TwoProductsUpgradeKeepHandOverAndLeave) {
    Run(Package(kAlpha, "Alpha", "1.2.0.0.0"), kInstallSteps, {"--complete"});

    // Beta brings a newer version: Alpha's features are scheduled for removal and Alpha becomes a User.
    const std::string beta = Package(kBeta, "Beta", "1.5.0.0.0");
    auto out = Run(beta, kInstallSteps, {"--dump", "Upgrade", "--show", "QYUpgradeProperty." + kModule, "--complete"});
    EXPECT_TRUE(Has(out, "log: step HasOtherUsers = 1"));
    EXPECT_TRUE(Has(out, "log: step IsBeingInstalled = 1"));
    // The Upgrade row uses the key component's id as upgrade code, with no version bounds or
    // language. The Remove column carries Alpha's feature and, behind the comma, the setting
    // QYUPDMGR=True.
    EXPECT_TRUE(Has(out, "row Upgrade: " + kKeyId + "||||4|Shared, QYUPDMGR=True|QYUpgradeProperty." + kModule));
    // This property is the row's action property; it holds the product code of the installation to
    // be removed.
    EXPECT_TRUE(Has(out, "property QYUpgradeProperty." + kModule + "=" + kAlpha));
    EXPECT_EQ(Value(ProductKey(kModule, kAlpha), "LaunchedByUpgrade"), "True");
    EXPECT_EQ(Value(ProductKey(kModule, kAlpha), "Usage"), "User");
    EXPECT_EQ(Value(ProductKey(kModule, kBeta), "Usage"), "Owner");
    // The 5 comes from Beta's 1.5.0.0.0 and replaces the 2 of Alpha's 1.2.0.0.0.
    EXPECT_EQ(Number(ModuleKey(kModule), "VersionMinor"), 5);

    // Gamma brings an older version: it keeps Beta's, registers as a User and does not install the module.
    out = Run(Package(kGamma, "Gamma", "1.0.0.0.0"), "DetectUpgradeInfo;IsBeingInstalled;IsUpgradeOrEqual;UseInstalledVersion",
              {"--states"});
    EXPECT_TRUE(Has(out, "log: step IsUpgradeOrEqual = 0"));
    // Shared is absent and stays absent (2 2) for Gamma: the module it uses is the one Beta
    // installed.
    EXPECT_TRUE(Has(out, "feature Shared 2 2"));
    EXPECT_EQ(Value(ProductKey(kModule, kGamma), "Usage"), "User");
    EXPECT_EQ(Value(Features(kGamma), kModule), "1");
    EXPECT_EQ(Number(ModuleKey(kModule), "VersionMinor"), 5);
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, ProductKey(kModule, kGamma));  // Gamma's run was not carried out

    // Beta, the Owner, leaves while Alpha uses the module: Beta stays as its Provider.
    out = Run(beta, "DetectUpgradeInfo;Role;HasOtherUsers;IsBeingRemoved;LastUninstallProc;BecomeProvider",
              {"--property", "REMOVE=ALL", "--states", "--complete"});
    EXPECT_TRUE(Has(out, "log: step Role = 2"));
    EXPECT_TRUE(Has(out, "log: step HasOtherUsers = 1"));
    // REMOVE=ALL asked for everything, but Shared is held at local while its parent Main goes from
    // local to absent. Beta therefore remains on the machine with the module's feature alone.
    EXPECT_TRUE(Has(out, "feature Shared 3 3"));
    EXPECT_TRUE(Has(out, "feature Main 3 2"));
    EXPECT_EQ(Value(ProductKey(kModule, kBeta), "Usage"), "Provider");
    EXPECT_EQ(Number(ModuleKey(kModule), "VersionMinor"), 5);

    // Alpha, the last User, leaves: its registration goes and Beta's kept features are scheduled for removal.
    const std::string alpha = Package(kAlpha, "Alpha", "1.2.0.0.0");
    out = Run(alpha, "DetectUpgradeInfo;Role;IsBeingRemoved;UnregisterModuleInfo;UninstallProvider",
              {"--property", "REMOVE=ALL", "--dump", "CustomAction", "--dump", "QYFileCostSequence"});
    EXPECT_TRUE(Has(out, "log: step Role = 1"));
    // The row's source is Beta's product code and its target the settings for that removal: the
    // one feature Beta kept, and the mark that the module manager started it.
    EXPECT_TRUE(Has(out, "row CustomAction: QYUpgradeAction." + kModule + "|103|" + kBeta + "|REMOVE=Shared QYUPDMGR=True"));
    EXPECT_TRUE(Has(out, "row QYFileCostSequence: QYUpgradeAction." + kModule + "||100"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ProductKey(kModule, kAlpha)));
    // Written into Beta's key by Alpha's run; the constructor reads it when Beta's own removal
    // starts.
    EXPECT_EQ(Value(ProductKey(kModule, kBeta), "LaunchedByUpgrade"), "True");
}

// Feature names read from another product's registration go into the settings of the installation that
// removes them: a name that is not a plain feature name is left out and logged, at install time and in
// maintenance alike.
TEST_F(ModuleScenarios, OnlyPlainFeatureNamesAreHandedToTheRemovalOfAnotherProduct) {
    struct Case {
        const char* name;
        bool betaInstalled;  // maintenance
        const char* table;
        std::string row;
    };
    // Both cases expect Shared and nothing else. An installation puts the removal into the Upgrade
    // table, maintenance into a custom action, so each case looks at its own table.
    const Case cases[] = {
        {"install", false, "Upgrade", "row Upgrade: " + kKeyId + "||||4|Shared, QYUPDMGR=True|QYUpgradeProperty." + kModule},
        {"maintenance", true, "CustomAction",
         "row CustomAction: QYUpgradeAction." + kModule + "|103|" + kAlpha + "|REMOVE=Shared QYUPDMGR=True"},
    };
    for (const Case& c : cases) {
        qy::UseRegistryFile(registry_);
        // Both cases begin without products or registrations; otherwise Alpha and Beta from the
        // first would still be installed in the second.
        RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kInstallerKey);
        RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\QY-Servers\\Installer");
        Run(Package(kAlpha, "Alpha", "1.0.0.0.0"), kInstallSteps, {"--complete"});
        // The first name would smuggle in a setting after a blank, the second would read as two
        // features because of its comma. Both are written straight into Alpha's registration,
        // beside the valid Shared.
        RegWriteString(HKEY_LOCAL_MACHINE, Features(kAlpha) + " TARGETDIR=C:", kModule, "1");
        RegWriteString(HKEY_LOCAL_MACHINE, ProductKey(kModule, kAlpha) + "\\Features\\Extras,Docs", kModule, "1");
        const std::string beta = Package(kBeta, "Beta", "2.0.0.0.0");
        // Installing Main alone makes Beta known to the machine while Shared is still missing, so
        // the next run is maintenance that adds the module.
        if (c.betaInstalled) Run(beta, "DetectUpgradeInfo", {"--property", "ADDLOCAL=Main", "--complete"});
        const auto out = Run(beta, "DetectUpgradeInfo;IsBeingInstalled;RemoveInstalledVersion", {"--dump", c.table});
        EXPECT_TRUE(Has(out, c.row)) << c.name;
        EXPECT_EQ(CountStarting(out, "row " + std::string(c.table)), 1u) << c.name;
        // The operation named in the message differs between the two cases, which shows that the
        // intended path was taken.
        const std::string refused = std::string(c.betaInstalled ? "UninstallProviderFeatures_Maintenance" : "UninstallProviderFeatures_Install") +
                                    " - not a feature name, left out 3: " + kAlpha + " 4: ";
        for (const char* name : {"Shared TARGETDIR=C:", "Extras,Docs"})
            EXPECT_TRUE(HasPart(out, refused + name)) << c.name << ": " << name;
    }
}

// The engine has a usage count of its own, apart from the shared-file counts. Three runs take it
// from none to 1, from 3 to 2, and from 1 to its release.
TEST_F(ModuleScenarios, TheRunTimeEngineIsCountedAndReleasedByTheLastProduct) {
    const std::string manager(kModuleManagerId);
    const std::string alpha = Package(kAlpha, "Alpha", "2.0.0.0.0", manager);
    const std::string systemFolder = "C:\\Windows\\System32\\";
    // Every engine file starts with a shared count of 1, so that a release has something to take
    // away.
    for (const std::string_view file : kEngineFiles)
        RegWriteDWORD(HKEY_LOCAL_MACHINE, kSharedDllKey, systemFolder + std::string(file), 1);

    Run(alpha, "DetectUpgradeInfo;IsBeingInstalled;FirstInstallProc;BecomeOwner", {"--complete"});
    EXPECT_EQ(Number(kEngineKey, "Usage Count"), 1);

    // Stands for two further products using the engine. The removal that follows is not completed,
    // so Alpha can be removed once more below.
    RegWriteDWORD(HKEY_LOCAL_MACHINE, kEngineKey, "Usage Count", 3);
    auto out = Run(alpha, "DetectUpgradeInfo;IsBeingRemoved;LastUninstallProc", {"--property", "REMOVE=ALL"});
    EXPECT_EQ(Number(kEngineKey, "Usage Count"), 2);
    // With two users left the shared count of the file must not move.
    EXPECT_EQ(Number(kSharedDllKey, systemFolder + "qyrte.dll"), 1);

    RegWriteDWORD(HKEY_LOCAL_MACHINE, kEngineKey, "Usage Count", 1);
    out = Run(alpha, "DetectUpgradeInfo;IsBeingRemoved;LastUninstallProc", {"--property", "REMOVE=ALL", "--complete"});
    // The last user is gone, so the counts are removed altogether rather than left at 0; -1 stands
    // for no value.
    for (const std::string_view file : kEngineFiles)
        EXPECT_EQ(Number(kSharedDllKey, systemFolder + std::string(file)), -1) << file;
}

TEST_F(ModuleScenarios, AnUpgradeRunsTheOlderInstallationsSilentUninstall) {
    // The folder c below drives_ plays the part of drive C:.
    const fs::path drives = drives_;
    fs::create_directories(drives / "c" / "Legacy Tools");
    // The file is in upper case and its folder in mixed case, while the registry command below
    // uses lower case: the path has to be found without regard to case, as on Windows.
    const fs::path program = drives / "c" / "Legacy Tools" / "UNWISE32.EXE";
    {
        std::ofstream script(program);
        // Stands in for the old uninstaller and writes each argument it receives on a line of its
        // own.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (work_ / "args.txt").string() << "'\n";
    }
    // The stream is closed by the end of the block above, so the script is complete on disk before
    // it is made executable and started.
    fs::permissions(program, fs::perms::owner_all);
    RegWriteString(HKEY_LOCAL_MACHINE, "Software\\Legacy\\Shared", "UninstallString",
                   "\"C:\\legacy tools\\unwise32.exe\" C:\\App\\INSTALL.LOG");
    const std::string alpha = Package(kAlpha, "Alpha", "1.0.0.0.0");
    // Root 2 is HKEY_LOCAL_MACHINE in the numbering of the installer's Registry table.
    TestPackage::Existing(alpha).Row("QYLegacyUninstall", {kModule, 2, "Software\\Legacy\\Shared", "UninstallString"});

    const auto out = Run(alpha, "DetectUpgradeInfo;IsBeingInstalled;RemoveInstalledVersion");
    // The silent switch goes in ahead of the original argument, and C:\App reaches the program as
    // a path below the drives folder. The log line keeps the Windows spelling.
    EXPECT_EQ(qy::test::Lines(qy::test::Slurp(work_ / "args.txt")),
              (std::vector<std::string>{"/s", (drives / "c" / "App" / "INSTALL.LOG").string()}));
    EXPECT_TRUE(Has(out, "log: 1: " + kModule + " 2: UninstallLegacyInstance 3: \"C:\\legacy tools\\unwise32.exe\" /s "
                         "C:\\App\\INSTALL.LOG 4: 0"));
}

// The older installation's command is run only from HKLM, with its program path quoted; any other is logged
// and skipped.
TEST_F(ModuleScenarios, OnlyAWellFormedUninstallCommandUnderHklmRuns) {
    fs::create_directories(drives_ / "c" / "Legacy Tools");
    const fs::path program = drives_ / "c" / "Legacy Tools" / "unwise32.exe";
    const fs::path marker = work_ / "ran.txt";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << marker.string() << "'\n";
    }
    fs::permissions(program, fs::perms::owner_all);
    struct Case {
        const char* name;
        // Index into roots, which follows the installer's numbering: 0 for HKCR, 1 for HKCU, 2 for
        // HKLM.
        int root;
        const char* command;  // nullptr: no value
        bool runs;
        const char* logged;
    };
    // An unquoted path with blanks still runs, because the program's end can be found and quotes
    // are put around it, as the expected log shows. Text directly behind a closing quote is
    // refused, so ";touch X" is not handed on.
    const Case cases[] = {
        {"unquoted path with blanks", 2, "C:\\Legacy Tools\\unwise32.exe C:\\App\\INSTALL.LOG", true,
         "3: \"C:\\Legacy Tools\\unwise32.exe\" /s C:\\App\\INSTALL.LOG 4: 0"},
        {"kept under HKCU", 1, "\"C:\\Legacy Tools\\unwise32.exe\" C:\\App\\INSTALL.LOG", false,
         "2: UninstallLegacyInstance - skipped: the command is not kept under HKLM 3: 1"},
        {"kept under HKCR", 0, "\"C:\\Legacy Tools\\unwise32.exe\" C:\\App\\INSTALL.LOG", false,
         "2: UninstallLegacyInstance - skipped: the command is not kept under HKLM 3: 0"},
        {"no program", 2, "C:\\Legacy Tools\\uninstall.log", false,
         "2: UninstallLegacyInstance - skipped: malformed uninstall command"},
        {"relative program", 2, "unwise32.exe C:\\App\\INSTALL.LOG", false,
         "2: UninstallLegacyInstance - skipped: malformed uninstall command"},
        {"unclosed quote", 2, "\"C:\\Legacy Tools\\unwise32.exe C:\\App\\INSTALL.LOG", false,
         "2: UninstallLegacyInstance - skipped: malformed uninstall command"},
        {"missing value", 2, nullptr, false, "2: UninstallLegacyInstance - skipped: no uninstall command"},
        {"text joined to the quoted program", 2, "\"C:\\Legacy Tools\\unwise32.exe\";touch X", false,
         "2: UninstallLegacyInstance - skipped: malformed uninstall command 3: \"C:\\Legacy Tools\\unwise32.exe\";touch X"},
    };
    const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    for (const Case& c : cases) {
        // The marker and the keys of the previous case have to go first: an old marker would look
        // like a run, and an old command would spoil the case without a value.
        fs::remove(marker);
        for (const HKEY root : roots) RegDeleteKeyTree(root, "Software\\Legacy");
        if (c.command) RegWriteString(roots[c.root], "Software\\Legacy\\Shared", "UninstallString", c.command);
        const std::string alpha = Package(kAlpha, "Alpha", "1.0.0.0.0");
        TestPackage::Existing(alpha).Row("QYLegacyUninstall", {kModule, c.root, "Software\\Legacy\\Shared", "UninstallString"});
        const auto out = Run(alpha, "DetectUpgradeInfo;RemoveInstalledVersion");
        // The marker proves whether the program really ran; the log alone would show just what was
        // reported.
        EXPECT_EQ(fs::exists(marker), c.runs) << c.name;
        EXPECT_TRUE(HasPart(out, c.logged)) << c.name;
    }
}

}  // namespace
