// CQYSWModules in one installation: reading the installed module and its users, the questions it answers,
// and the ownership changes, with the registry and the installed products prepared by each case.
#include <gtest/gtest.h>
#include <unistd.h>

#include "installer/zanfell/module_components.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/sw_modules.h"
#include "platform/msi/installation.h"
#include "platform/msi/installed_products.h"
#include "platform/ui/ui_services.h"
#include "tests/msipackage/test_package.h"

using namespace zanfell;
using qy::msitest::TestPackage;
namespace machine = qy::msi::machine;

namespace {

// Prepares a fake machine and a package file, opens one installation on them and checks what
// CQYSWModules reads, answers or writes. SetUp resets the registry and builds the package, a case
// then adds registrations and table rows, and Open creates the session with the module object on
// top of it. Several cases loop over rows of input: some call SetUp and TearDown themselves for a
// new machine per row, others only close the installation and keep the machine. The registry is
// shared by the helpers and the code under test, so what a case writes before Open is what the
// module finds.
const std::string kModule = "QYShared.0F1E2D3C_4B5A_4968_8776_A5B4C3D2E1F0";
const std::string kKeyId = "{5D7E0C11-2B3A-4C5D-9E6F-7A8B9C0D1E2F}";
const std::string kRunning = "{A1111111-2222-4333-8444-555555555555}";
const std::string kOther = "{B2222222-2222-4333-8444-555555555555}";

// Holds at most one open installation and one module object. A case that opens a second must first
// drop the module and close the handle, because Open overwrites both members.
class ModuleState : public ::testing::Test {
protected:
    void SetUp() override {
        qy::UseInMemoryRegistry();
        // The component list outlives the fixture object, so it is emptied here; otherwise one
        // case could see the components found in another.
        LibraryComponents() = {};
        // The process id in the name keeps test programs running at the same time from overwriting
        // or deleting one another's package.
        package_ = std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "_state.qypkg";
        TestPackage::Product(package_, kRunning, "Running", kModule, "1.5.0.0.0");
    }
    void TearDown() override {
        // The module was built on the install handle, so it goes before the handle is closed.
        // Cases that close inside their loops come through here once more when the framework ends
        // the test.
        module_.reset();
        qy::msi::CloseInstallation(install_);
        unlink(package_.c_str());
    }
    TestPackage Package() { return TestPackage::Existing(package_); }
    // The returned reference is owned by module_ and dies with the next reset or Open. The handle
    // is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    CQYSWModules& Open(std::map<std::string, std::string> properties = {}) {
        qy::msi::SessionOptions options;
        options.package = package_;
        options.properties = std::move(properties);
        install_ = qy::msi::OpenInstallation(options);
        EXPECT_NE(install_, 0u);
        module_ = std::make_unique<CQYSWModules>(install_, kRunning.c_str(), kModule.c_str(), "ModKey", kKeyId.c_str());
        return *module_;
    }
    // A product that the installer knows, registered for the module with the given usage and features.
    static void Registered(const std::string& product, const std::string& usage, std::vector<std::string> features = {"Shared"},
                           bool installed = true) {
        // With installed false only the registry half is written, which gives a registration whose
        // product the installer does not know. The name takes the first character after the brace,
        // so kOther becomes "Product B".
        if (installed) machine::RegisterProduct(product, "Product " + product.substr(1, 1), {{"Shared", 3}});
        RegWriteString(HKEY_LOCAL_MACHINE, ProductKey(kModule, product), "Usage", usage);
        for (const std::string& f : features)
            RegWriteString(HKEY_LOCAL_MACHINE, ProductKey(kModule, product) + "\\Features\\" + f, kModule, "1");
    }
    static std::string Usage(const std::string& product) {
        // The preset text survives a read that finds nothing, which keeps a missing Usage apart
        // from one stored as an empty string.
        std::string usage = "<none>";
        RegReadString(HKEY_LOCAL_MACHINE, ProductKey(kModule, product), "Usage", usage);
        return usage;
    }
    std::vector<std::string> Log() { return qy::msi::InstallationSession(install_)->log(); }

    std::string package_;
    MSIHANDLE install_ = 0;
    std::unique_ptr<CQYSWModules> module_;
};

TEST_F(ModuleState, NothingRegisteredReadsAsVersionZeroWithoutUsers) {
    CQYSWModules& m = Open();
    // The nines show that DetectUpgradeInfo really writes zeros when nothing is recorded, rather
    // than leaving the fields as they were.
    m.installedVersion = {9, 9, 9, 9, 9};
    EXPECT_EQ(m.DetectUpgradeInfo(), 0u);
    EXPECT_EQ(m.installedVersion, (InstalledVersion{0, 0, 0, 0, 0}));
    EXPECT_TRUE(m.notYetInstalled);
    EXPECT_FALSE(m.HasOtherUsers());
    // A difference in the last of the five numbers is enough: 0.0.0.0.1 is above 0.0.0.0.0.
    m.newVersion = {0, 0, 0, 0, 1};
    EXPECT_TRUE(m.IsUpgradeOrEqual());
}

TEST_F(ModuleState, UsersAreReadAndTheirUsageRepaired) {
    struct Case {
        const char* name;
        std::string storedUsage;
        bool client;
        bool installed;
        std::string expectedUsage;
        bool listed;
    };
    // A known usage stays, an empty one becomes User, and an unknown one becomes Provider when the
    // product is a client of the key component. The last row follows rows that registered kOther
    // as installed, so it also depends on the reset between rows forgetting that product; its
    // usage is left as stored.
    const Case cases[] = {
        {"owner", "Owner", false, true, "Owner", true},
        {"empty usage", "", false, true, "User", true},
        {"unknown usage, client of the key component", "Keeper", true, true, "Provider", true},
        {"no longer installed", "Owner", false, false, "Owner", false},
    };
    for (const Case& c : cases) {
        SetUp();
        Registered(kOther, c.storedUsage, {"Shared"}, c.installed);
        if (c.client) machine::AddClient(kKeyId, kOther);
        CQYSWModules& m = Open();
        m.DetectUpgradeInfo();
        EXPECT_EQ(Usage(kOther), c.expectedUsage) << c.name;
        EXPECT_EQ(m.HasOtherUsers(), c.listed ? TRUE : FALSE) << c.name;
        EXPECT_EQ(m.lastUser, !c.listed) << c.name;
        // The first user is looked at only when one is listed, since front() on an empty container
        // is undefined.
        if (c.listed) {
            EXPECT_EQ(m.users.front().productName, "Product B") << c.name;
            // A Provider counts as the current owner just as an Owner does, so the repaired
            // "Keeper" row expects a non-null pointer.
            const bool owns = c.expectedUsage != "User";
            EXPECT_EQ(m.currentOwner != nullptr, owns) << c.name;
        }
        TearDown();
    }
}

TEST_F(ModuleState, TheRunningProductsOwnUsageGivesItsRole) {
    const std::pair<std::string, ModuleInstalledStates> cases[] = {
        {"User", ModuleUser}, {"Owner", ModuleOwner}, {"Provider", ModuleProvider}};
    for (const auto& [usage, role] : cases) {
        SetUp();
        Registered(kRunning, usage);
        RegWriteDWORD(HKEY_LOCAL_MACHINE, ModuleKey(kModule), "VersionMajor", 1);
        CQYSWModules& m = Open();
        m.DetectUpgradeInfo();
        EXPECT_EQ(m.role, role) << usage;
        // No other product is registered in these rows, yet a plain User is not reported as the
        // last one; Owner and Provider are.
        EXPECT_EQ(m.lastUser, role != ModuleUser) << usage;
        EXPECT_FALSE(m.notYetInstalled);
        EXPECT_FALSE(m.HasOtherUsers());
        TearDown();
    }
}

TEST_F(ModuleState, RemovalIsConfirmedOnlyForWholeFeatureNames) {
    machine::RegisterProduct(kRunning, "Running", {{"Shared", 3}, {"Main", 3}});
    machine::AddClient(kKeyId, kRunning);
    Registered(kRunning, "Owner", {"Shared"});
    // The confirmation is compared name by name between commas, so "SharedExtras" and "XShared" do
    // not match although they contain "Shared". ALL confirms the feature without naming it, and an
    // empty value confirms nothing.
    const std::pair<std::string, bool> cases[] = {
        {"SharedExtras", false}, {"XShared", false}, {"Main,Shared", true}, {"ALL", true}, {"", false}};
    for (const auto& [confirmation, confirmed] : cases) {
        // REMOVE is ALL in each row, so the removal itself is detected whatever the confirmation
        // says; only removalConfirmed varies.
        CQYSWModules& m = Open({{"REMOVE", "ALL"}, {"QYUM_UNINSTALLDMT", confirmation}});
        EXPECT_TRUE(m.IsBeingRemoved()) << confirmation;
        EXPECT_EQ(m.removalConfirmed, confirmed) << confirmation;
        EXPECT_EQ(m.currentFeature, "Shared");
        EXPECT_EQ(m.recordedActionState, INSTALLSTATE_ABSENT);
        module_.reset();
        qy::msi::CloseInstallation(install_);
    }
}

TEST_F(ModuleState, PackageVersionsReadWithBoundsAndWhole) {
    TestPackage p = Package();
    // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits; the read must fail and leave
    // the 17 in place.
    p.Row("QYModuleComponentProperty", {kModule, "ModKey", "Huge", "4294967297"});
    p.Row("QYModuleComponentProperty", {kModule, "ModKey", "Negative", "-1"});
    p.Row("QYModuleComponentProperty", {kModule, "ModKey", "Long", std::string(500, 'v')});
    CQYSWModules& m = Open();
    int number = 17;
    EXPECT_EQ(m.GetQYProperty("Huge", number), static_cast<UINT>(ERROR_INVALID_DATA));
    EXPECT_EQ(number, 17) << "an overflowing version is refused, not wrapped";
    EXPECT_EQ(m.GetQYProperty("Negative", number), 0u);
    EXPECT_EQ(number, -1);
    // A missing row succeeds in both overloads, but the number is set to 0 while the text keeps
    // its old value.
    EXPECT_EQ(m.GetQYProperty("Missing", number), 0u);
    EXPECT_EQ(number, 0);
    std::string text = "kept";
    EXPECT_EQ(m.GetQYProperty("Missing", text), 0u);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(m.GetQYProperty("Long", text), 0u);
    EXPECT_EQ(text, std::string(500, 'v'));

    // The comparison has to be signed: taken as unsigned, -1 would be 4294967295 and beat the
    // installed 1.
    m.newVersion = {-1, 0, 0, 0, 0};
    m.installedVersion = {1, 0, 0, 0, 0};
    EXPECT_FALSE(m.IsUpgradeOrEqual()) << "a negative major is no upgrade";
}

TEST_F(ModuleState, WithoutThePropertyTableTheLookupIsNotFound) {
    Package().DropTable("QYModuleComponentProperty");
    CQYSWModules& m = Open();
    std::string text = "kept";
    // 1168 is the Windows code ERROR_NOT_FOUND. A missing table is thus reported, unlike a missing
    // row in an existing table, which returns 0.
    EXPECT_EQ(m.GetQYProperty("VersMajor", text), 1168u);
    EXPECT_EQ(text, "kept");
}

TEST_F(ModuleState, EqualVersionsAreAnUpgradeOnlyForAReinstall) {
    // In REINSTALLMODE the letter o reinstalls older files and e also equal ones, so 1.5 over 1.5
    // is an upgrade only with "emus".
    for (const auto& [mode, upgrade] : {std::pair<std::string, BOOL>{"omus", FALSE}, {"emus", TRUE}}) {
        CQYSWModules& m = Open({{"REINSTALLMODE", mode}});
        m.newVersion = {1, 5, 0, 0, 0};
        m.installedVersion = {1, 5, 0, 0, 0};
        EXPECT_TRUE(m.IsUpgradeOrEqual());
        EXPECT_EQ(m.IsUpgrade(), upgrade) << mode;
        module_.reset();
        qy::msi::CloseInstallation(install_);
    }
}

TEST_F(ModuleState, BecomingOwnerDemotesAnOwnerAndDropsAProvider) {
    for (const auto& [usage, after] : {std::pair<std::string, std::string>{"Owner", "User"}, {"Provider", "<none>"}}) {
        SetUp();
        Registered(kOther, usage);
        CQYSWModules& m = Open();
        // Detection comes first because it finds the current owner that BecomeOwner has to
        // displace.
        m.DetectUpgradeInfo();
        m.IsBeingInstalled();
        m.BecomeOwner();
        EXPECT_EQ(Usage(kOther), after) << usage;
        EXPECT_EQ(Usage(kRunning), "<none>") << "the running product's Owner usage waits for the installer's script";
        TearDown();
    }
}

// Answers every message box with one button and keeps what it was shown.
struct RecordingServices : qy::ui::UiServices {
    // Answering No lets the case check that UninstallAskYesNo hands the pressed button back to its
    // caller.
    int MessageBox(const qy::ui::Dialog*, const std::string& t, const std::string& c, UINT type) override {
        text = t;
        caption = c;
        style = type;
        return qy::ui::IDNO;
    }
    BOOL WinHelp(const qy::ui::Dialog*, const std::string&, UINT, DWORD) override { return FALSE; }
    int RunModal(qy::ui::Dialog&) override { return -1; }
    std::string text, caption;
    UINT style = 0;
};

TEST_F(ModuleState, TheSharedFeatureQuestionNamesTheOtherProducts) {
    Registered(kRunning, "Owner", {"Shared"});
    Registered(kOther, "User", {"Shared"});
    RecordingServices services;
    qy::ui::UiServices* before = qy::ui::InstallServices(&services);
    EXPECT_EQ(Open().UninstallAskYesNo(), qy::ui::IDNO);
    // The recorder is a local object, so the earlier services are put back before it goes out of
    // scope.
    qy::ui::InstallServices(before);
    EXPECT_EQ(services.text,
              "The following feature: \n\n\tShared\n\nis marked as being shared by these other products: \n\n"
              "\tProduct B\n\nPress Yes to remove this shared feature. Press No to leave this feature installed on your "
              "system. Press Cancel to stop this uninstaller.");
    EXPECT_EQ(services.caption, "Tarvex");
    // The value is the sum of 0x3 for the buttons, 0x10 for the icon and 0x10000 for the
    // foreground.
    EXPECT_EQ(services.style, 0x00010013u) << "Yes, No and Cancel, the stop icon, to the foreground";
}

}  // namespace
