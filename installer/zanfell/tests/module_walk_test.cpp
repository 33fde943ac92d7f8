// Two products sharing one module, walked through msi-run with the package's own actions: each step is one
// installation (DetectModuleUpgradeInfo, then carried out and committed, or rolled back), and the module's
// registry after it is compared with a table. The steps a real installer would start itself (the removal of
// another product's features through the Upgrade table or a nested installation) are run as the next step,
// with the settings the earlier step handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "installer/zanfell/pending_journal.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/tests/msi_run_fixture.h"
#include "tests/msipackage/test_package.h"

using namespace zanfell;
using qy::msitest::TestPackage;

namespace {

using namespace zanfell::test;

using Lines = std::vector<std::string>;

class ModuleWalk : public zanfell::test::MsiRunFixture {
protected:
    std::string Package(const std::string& product, const std::string& name, const std::string& version) {
        const std::string path = PackagePath(name + "-" + version);
        TestPackage::Product(path, product, name, kModule, version);
        return path;
    }
    // One installation carried out and committed.
    Lines Install(const std::string& package, Lines options = {}) {
        options.insert(options.end(), {"--complete", "--commit", "CommitModuleRegistry"});
        return RunLibrary(QY_ZANFELL, package, {"DetectModuleUpgradeInfo"}, options);
    }
    // One installation abandoned: nothing carried out, its rollback action run.
    Lines Abandon(const std::string& package, Lines options = {}) {
        options.insert(options.end(), {"--rollback", "RollbackModuleRegistry"});
        return RunLibrary(QY_ZANFELL, package, {"DetectModuleUpgradeInfo"}, options);
    }
    // Everything below the module key, "path\name=value" (numbers as #n) and "path\" for an empty key,
    // sorted.
    static Lines Registry() {
        Lines lines;
        Walk(ModuleKey(kModule), "", lines);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // The journal rows left, as "Add n", "Delete n" and "Restore n".
    static Lines Journal() {
        Lines lines;
        for (const char* kind : {"Add", "Delete", "Restore"})
            lines.push_back(std::string(kind) + " " +
                            std::to_string(SubkeyNames(HKEY_LOCAL_MACHINE, kPendingKey + "\\" + kind)
                                               .value_or(std::vector<std::string>{})
                                               .size()));
        return lines;
    }
    static std::string A(const std::string& rest) { return "Products\\" + kAlpha + "\\" + rest; }
    static std::string B(const std::string& rest) { return "Products\\" + kBeta + "\\" + rest; }
    static Lines Version(int minor) {
        return {"VersionBuild=#0", "VersionMajor=#1", "VersionMinor=#" + std::to_string(minor), "VersionPhase=#0",
                "VersionUpdate=#0"};
    }
    static Lines Registered(std::string (*who)(const std::string&), const std::string& usage, const Lines& more = {}) {
        Lines lines = {who("Features\\Shared\\" + kModule + "=1"), who("Features\\Shared\\Parent=Main"), who("Usage=" + usage)};
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    }
    static Lines Joined(std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    static void Walk(const std::string& key, const std::string& path, Lines& lines) {
        const auto values = ValuesOf(HKEY_LOCAL_MACHINE, key);
        const auto subkeys = SubkeyNames(HKEY_LOCAL_MACHINE, key).value_or(std::vector<std::string>{});
        for (const TypedValue& v : values) {
            std::string text;
            if (v.type == REG_DWORD && v.data.size() == 4) {
                DWORD n = 0;
                std::memcpy(&n, v.data.data(), 4);
                text = "#" + std::to_string(n);
            } else {
                text.assign(v.data.begin(), std::find(v.data.begin(), v.data.end(), BYTE{0}));
            }
            lines.push_back(path + v.name + "=" + text);
        }
        if (values.empty() && subkeys.empty() && !path.empty()) lines.push_back(path);
        for (const std::string& sub : subkeys) Walk(key + "\\" + sub, path + sub + "\\", lines);
    }
};

TEST_F(ModuleWalk, InstallRepairUpgradeChangeNestedRemovalAndRollback) {
    const std::string alpha = Package(kAlpha, "Alpha", "1.2.0.0.0");
    const std::string beta = Package(kBeta, "Beta", "1.5.0.0.0");
    const std::string upgradeRemoval = "REMOVE=Shared, QYUPDMGR=True";  // the Upgrade row's Remove text
    struct Step {
        const char* name;
        std::function<Lines()> run;
        Lines registry;
        std::string logged;  // the start of a line the run must print, or empty
    };
    const Step steps[] = {
        {"Alpha installs the module", [&] { return Install(alpha); },
         Joined({Version(2), Registered(A, "Owner")}), ""},
        {"Alpha is repaired", [&] { return Install(alpha, {"--property", "REINSTALL=ALL"}); },
         Joined({Version(2), Registered(A, "Owner")}), ""},
        {"Beta upgrades the module and hands Alpha's features to the Upgrade table",
         [&] { return Install(beta, {"--dump", "Upgrade"}); },
         Joined({Version(5), Registered(A, "User", {A("LaunchedByUpgrade=True")}), Registered(B, "Owner")}),
         "row Upgrade: " + kKeyId + "||||4|Shared, QYUPDMGR=True|QYUpgradeProperty." + kModule},
        {"the upgrade removes Alpha's module feature: its registration moves to the parent",
         [&] { return Install(alpha, {"--property", upgradeRemoval}); },
         Joined({Version(5), {A("Features\\Main\\" + kModule + "=1"), A("Features\\Main\\Parent="), A("Usage=User")},
                 Registered(B, "Owner")}),
         "log: 1: " + kModule + " 2: IsBeingRemoved - no component carries the registry rows: they are written at once"},
        {"Alpha adds the module feature back and keeps Beta's newer version as a User",
         [&] { return Install(alpha, {"--property", "ADDLOCAL=Shared"}); },
         Joined({Version(5),
                 {A("Features\\Main\\" + kModule + "=1"), A("Features\\Main\\Parent="), A("Features\\Shared\\" + kModule + "=1"),
                  A("Usage=User")},
                 Registered(B, "Owner")}),
         ""},
        {"Beta, the Owner, leaves and stays as Provider", [&] { return Install(beta, {"--property", "REMOVE=ALL"}); },
         Joined({Version(5),
                 {A("Features\\Main\\" + kModule + "=1"), A("Features\\Main\\Parent="), A("Features\\Shared\\" + kModule + "=1"),
                  A("Usage=User")},
                 Registered(B, "Provider")}),
         ""},
        {"Alpha, the last User, leaves and schedules the Provider's removal",
         [&] { return Install(alpha, {"--property", "REMOVE=ALL", "--dump", "CustomAction"}); },
         Joined({Version(5), Registered(B, "Provider", {B("LaunchedByUpgrade=True")})}),
         "row CustomAction: QYUpgradeAction.QYShared.0F1E2D3C_4B5A_4968_8776_A5B4C3D2E1F0|103|"
         "{B2222222-2222-4333-8444-555555555555}|REMOVE=Shared QYUPDMGR=True"},
        {"the nested removal of the Provider takes the version and its registration",
         [&] { return Install(beta, {"--property", "REMOVE=Shared", "--property", "QYUPDMGR=True"}); }, {"Products\\"},
         ""},
        {"Alpha installs the module again", [&] { return Install(alpha); }, Joined({Version(2), Registered(A, "Owner")}),
         ""},
        {"Beta's upgrade is rolled back: Alpha is Owner again, without the upgrade's mark",
         [&] { return Abandon(beta); }, Joined({Version(2), Registered(A, "Owner")}), ""},
        {"Alpha leaves as the only Owner, not as a product an upgrade removes",
         [&] { return Install(alpha, {"--property", "REMOVE=ALL"}); }, {"Products\\"}, ""},
    };
    for (const Step& s : steps) {
        const Lines out = s.run();
        EXPECT_EQ(Registry(), s.registry) << s.name;
        if (!s.logged.empty()) {
            EXPECT_TRUE(HasPart(out, s.logged)) << s.name << ": " << s.logged;
        }
        // The upgrade's removal, and only it, hands the registration to the parent feature.
        const auto handOvers = std::count_if(out.begin(), out.end(), [](const std::string& l) {
            const std::string tail = "2: RegisterFeatureParent";
            return l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        });
        EXPECT_EQ(handOvers, std::string(s.name).rfind("the upgrade removes", 0) == 0 ? 1 : 0) << s.name;
    }
    // Only the pending delete of the module key that the Provider's vanishing recorded, and the one of Alpha's
    // last removal, are left: every row an installation carried out or rolled back is gone.
    EXPECT_EQ(Journal(), (Lines{"Add 0", "Delete 2", "Restore 0"}));
}

// A module feature added to an installed product while none of its other components changes: the rows of
// the module's new version and owner have no component to go with, so they are written at once (and said so);
// the Owner it replaces is demoted and scheduled for removal through a nested installation.
TEST_F(ModuleWalk, AFeatureAddedWithoutAnyOtherComponentStillRegistersTheModule) {
    Install(Package(kAlpha, "Alpha", "1.5.0.0.0"), {"--property", "ADDLOCAL=Main"});
    ASSERT_EQ(Registry(), Lines{});
    Install(Package(kBeta, "Beta", "1.2.0.0.0"));
    ASSERT_EQ(Registry(), Joined({Version(2), Registered(B, "Owner")}));

    const Lines out = Install(Package(kAlpha, "Alpha", "1.5.0.0.0"), {"--property", "ADDLOCAL=Shared", "--dump", "CustomAction"});
    EXPECT_TRUE(Has(out, "action DetectModuleUpgradeInfo = 0"));
    EXPECT_TRUE(HasPart(out, "2: IsBeingInstalled - no component carries the registry rows: they are written at once 3: ModKey"));
    EXPECT_TRUE(Has(out, "row CustomAction: QYUpgradeAction." + kModule + "|103|" + kBeta + "|REMOVE=Shared QYUPDMGR=True"));
    EXPECT_EQ(Registry(), Joined({Version(5), Registered(A, "Owner"), Registered(B, "User", {B("LaunchedByUpgrade=True")})}));
    EXPECT_EQ(Journal(), (Lines{"Add 0", "Delete 0", "Restore 0"}));
}

// msi-run says how it is used when asked, and refuses what cannot be run together.
TEST_F(ModuleWalk, TheRunnerExplainsItsOptions) {
    const qy::test::Outcome help = qy::test::RunProgram(QY_MSI_RUN, {"--help"}, work_);
    EXPECT_EQ(help.exit, 0) << help.err;
    const Lines lines = qy::test::Lines(help.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "usage: msi-run --library LIB --package PKG [options] ACTION...");
    for (const char* option : {"--property", "--feature", "--deferred", "--drive-root", "--dump", "--show", "--states",
                               "--complete", "--commit", "--rollback", "--help"})
        EXPECT_EQ(CountStarting(lines, std::string("  ") + option + " "), 1u) << option;

    const std::string package = Package(kAlpha, "Alpha", "1.0.0.0.0");
    const Lines base = {"--library", QY_ZANFELL, "--package", package};
    const std::pair<Lines, std::string> refused[] = {
        {{"--commit", "CommitModuleRegistry", "DetectModuleUpgradeInfo"}, "msi-run: --commit needs --complete"},
        {{"--complete", "--rollback", "RollbackModuleRegistry", "DetectModuleUpgradeInfo"},
         "msi-run: an installation rolled back is not carried out: --rollback and --complete exclude each other"},
        {{"DetectModuleUpgradeInfo", "--rollback"}, "msi-run: --rollback needs a value"},
    };
    for (const auto& [args, error] : refused) {
        Lines all = base;
        all.insert(all.end(), args.begin(), args.end());
        const qy::test::Outcome run = qy::test::RunProgram(QY_MSI_RUN, all, work_);
        EXPECT_EQ(run.exit, 2) << error;
        EXPECT_EQ(qy::test::Lines(run.err), Lines{error});
    }
}

}  // namespace
