// The self-registration, path and feature custom actions through msi-run, immediate and deferred, on
// packages the tests build.
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/tests/msi_run_fixture.h"
#include "platform/msi/installed_products.h"
#include "platform/win32/file_attributes.h"
#include "platform/win32/process.h"
#include "tests/msipackage/test_package.h"

using namespace zanfell;
using qy::msitest::TestPackage;
namespace fs = std::filesystem;

namespace {

// Every package here carries this product code. The summary test registers the same code as
// installed, so the two must stay equal for its feature states to belong to the package.
const std::string kProduct = "{D4444444-2222-4333-8444-555555555555}";
// Windows runs the commands under RunOnce one time at a following logon and then drops them. The
// tests clear and read the value that bears the action's name.
constexpr const char* kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Each test builds its package with Package, adds rows through TestPackage::Existing on the same
// path where it needs them, and then calls Run. The result is the output as lines, which the
// expectations search. Rows have to be in place before Run, since the run works from the package
// at that path.
class SetupActions : public zanfell::test::MsiRunFixture {
protected:
    // A product with the features of the package builder (Main with App, Shared with the module's two).
    std::string Package(const std::string& name = "Setup") {
        const std::string path = PackagePath(name);
        TestPackage::Product(path, kProduct, "Setup", "QYNone.00000000_0000_0000_0000_000000000000", "1.0.0.0.0");
        return path;
    }
    // The entries of extra are further options such as --property, --show or --deferred, with an
    // option and its value as separate entries.
    std::vector<std::string> Run(const std::string& package, const std::vector<std::string>& actions,
                                 std::vector<std::string> extra = {}) {
        return RunLibrary(QY_ZANFELL, package, actions, std::move(extra));
    }
};

// The second column of a QYSelfReg row names a component, and what happens to that component
// decides whether the path goes to QYRegApp, to QYUnRegApp or to neither. Three runs over the same
// rows install, keep and remove them.
TEST_F(SetupActions, SelfRegistrationListsFollowTheComponents) {
    const std::string package = Package();
    TestPackage p = TestPackage::Existing(package);
    // Paths past any fixed buffer must come through whole.
    const std::string longName(300, 'x');
    p.Row("QYSelfReg", {"[SystemFolder]a.dll", "App", nullptr});
    p.Row("QYSelfReg", {"[SystemFolder]b.ocx", "ModKey", nullptr});
    // This path has 8 + 300 + 4 = 312 characters, more than the 260 of MAX_PATH, so a cut at that
    // size would show in both lists.
    p.Row("QYSelfReg", {"C:\\Libs\\" + longName + ".dll", "ModFile", nullptr});
    const std::string a = "C:\\Windows\\System32\\a.dll", b = "C:\\Windows\\System32\\b.ocx", c = "C:\\Libs\\" + longName + ".dll";

    // On installation the paths are expected in the reverse of the order in which the rows were
    // added (c, b, a), each with a blank before it.
    auto out = Run(package, {"ProcessQYSelfReg"}, {"--show", "QYRegApp", "--show", "QYUnRegApp", "--complete"});
    EXPECT_TRUE(Has(out, "property QYRegApp= " + c + " " + b + " " + a));
    EXPECT_TRUE(Has(out, "property QYUnRegApp="));

    // Installed and staying: in neither list.
    out = Run(package, {"ProcessQYSelfReg"}, {"--show", "QYRegApp", "--show", "QYUnRegApp"});
    EXPECT_TRUE(Has(out, "property QYRegApp="));
    EXPECT_TRUE(Has(out, "property QYUnRegApp="));

    // REMOVE=ALL takes every feature away, so the lists change roles. The order turns round too:
    // a, b, c, the opposite of registration.
    out = Run(package, {"ProcessQYSelfReg"}, {"--property", "REMOVE=ALL", "--show", "QYRegApp", "--show", "QYUnRegApp"});
    EXPECT_TRUE(Has(out, "property QYRegApp="));
    EXPECT_TRUE(Has(out, "property QYUnRegApp= " + a + " " + b + " " + c));

    // A package without the table is no error: the action answers 0 and does not clear a list that
    // was set before it ran.
    TestPackage::Existing(package).DropTable("QYSelfReg");
    out = Run(package, {"ProcessQYSelfReg"}, {"--property", "QYRegApp=kept", "--show", "QYRegApp"});
    EXPECT_TRUE(Has(out, "action ProcessQYSelfReg = 0"));
    EXPECT_TRUE(Has(out, "property QYRegApp=kept"));
}

// The command for the next logon is the package's program by its absolute path and quoted arguments; text
// that would start another command is refused and nothing is written.
TEST_F(SetupActions, TheNextLogonCommandIsRebuiltOrRefused) {
    const std::string package = Package();
    struct Case {
        const char* data;
        const char* written;  // nullptr: refused
    };
    const Case cases[] = {
        {"\"C:\\Program Files\\Tarvex\\qyregapp.exe\" /r C:\\Libs\\a.dll", "\"C:\\Program Files\\Tarvex\\qyregapp.exe\" \"/r\" \"C:\\Libs\\a.dll\""},
        {"C:\\Tarvex\\qyregapp.exe \"C:\\My Libs\\b.ocx\"", "\"C:\\Tarvex\\qyregapp.exe\" \"C:\\My Libs\\b.ocx\""},
        {"C:\\Tarvex\\qyregapp.exe", "\"C:\\Tarvex\\qyregapp.exe\""},
        {"C:\\Tarvex\\qyregapp.exe \"C:\\My Libs\\\" /x", "\"C:\\Tarvex\\qyregapp.exe\" \"C:\\My Libs\\\\\" \"/x\""},
        {"C:\\Tarvex\\qyregapp.exe C:\\Libs\\\\ /x", "\"C:\\Tarvex\\qyregapp.exe\" \"C:\\Libs\\\\\\\\\" \"/x\""},
        {"C:\\Tarvex\\qyregapp.exe a.dll & del /q C:\\Windows", nullptr},
        {"C:\\Tarvex\\qyregapp.exe a.dll\r\nC:\\Temp\\other.exe", nullptr},
        {"C:\\Tarvex\\qyregapp.exe a.dll | C:\\Temp\\other.exe", nullptr},
        {"C:\\Tarvex\\qyregapp.exe %COMSPEC%", nullptr},
        {"C:\\Tarvex\\qyregapp.exe a\"b", nullptr},
        {"\"C:\\Tarvex\\qyregapp.exe a.dll", nullptr},
        {"cmd.exe /c C:\\Temp\\other.bat", nullptr},
        {"C:\\Tarvex\\readme.txt", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        RegDeleteValueOf(HKEY_LOCAL_MACHINE, kRunOnceKey, "DeferredQYRegApp");
        const auto out = Run(package, {"DeferredQYRegApp"}, {"--deferred", "--property", std::string("CustomActionData=") + c.data});
        // A refusal also answers 0, so it does not stop the installation; it shows only in the
        // missing value and in one log line.
        EXPECT_TRUE(Has(out, "action DeferredQYRegApp = 0")) << c.data;
        EXPECT_EQ(Value(kRunOnceKey, "DeferredQYRegApp"), c.written ? c.written : "<none>") << c.data;
        if (!c.written) {
            EXPECT_EQ(CountStarting(out, "log: 1: DeferredQYRegApp - registration command refused"), 1u) << c.data;
        }
    }
    // As Windows reads the command back at the next logon: an argument ending in backslashes stays one, with
    // every backslash.
    const std::pair<const char*, std::vector<std::string>> readBack[] = {
        {"C:\\Tarvex\\qyregapp.exe \"C:\\My Libs\\\" /x", {"C:\\Tarvex\\qyregapp.exe", "C:\\My Libs\\", "/x"}},
        {"C:\\Tarvex\\qyregapp.exe C:\\Libs\\\\ /x", {"C:\\Tarvex\\qyregapp.exe", "C:\\Libs\\\\", "/x"}},
    };
    for (const auto& [data, arguments] : readBack) {
        Run(package, {"DeferredQYRegApp"}, {"--deferred", "--property", std::string("CustomActionData=") + data});
        EXPECT_EQ(qy::SplitWindowsCommandLine(Value(kRunOnceKey, "DeferredQYRegApp")), arguments) << data;
    }
}

// In each value the last entry is the path to add and the entries before it are the list. The
// action gets no property names from the test; it has to find the properties by the ending
// _QYADDUNIQUEPATH.
TEST_F(SetupActions, APathIsAppendedToItsListOnce) {
    const std::string package = Package();
    struct Case {
        const char* value;
        const char* expected;
    };
    // A path that is added loses its trailing backslash, but an entry already in the list stays as
    // written: "C:\Bin\;c:\bin" keeps "C:\Bin\" and drops the second, equal but for case and
    // backslash. References are resolved before the comparison, so [LISTPROP] becomes C:\A;C:\B
    // and already holds C:\B.
    const Case cases[] = {
        {"C:\\Tools;C:\\Bin\\", "C:\\Tools;C:\\Bin"},
        {"C:\\Bin;C:\\Bin", "C:\\Bin"},
        {"[LISTPROP];C:\\B", "C:\\A;C:\\B"},
        {"C:\\Binaries;C:\\Bin", "C:\\Binaries;C:\\Bin"},  // a longer folder's name is not this folder
        {"C:\\Bin\\;c:\\bin", "C:\\Bin\\"},
        {"C:\\Only", "C:\\Only"},
        {"C:\\Tools;[TARGETBIN]", "C:\\Tools;D:\\Bin"},
    };
    TestPackage p = TestPackage::Existing(package);
    p.Row("Property", {"LISTPROP", "C:\\A;C:\\B"});
    p.Row("Property", {"TARGETBIN", "D:\\Bin\\"});
    std::vector<std::string> options;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The index keeps the names apart, so that a single run handles all the cases, and it
        // leads back to the case when the results are compared.
        const std::string name = "P" + std::to_string(i) + "_QYADDUNIQUEPATH";
        p.Row("Property", {name, cases[i].value});
        options.insert(options.end(), {"--show", name});
    }
    // The empty mode is the immediate run, where the values are compared. The deferred run has no
    // database to find the properties in, so only its status and its log line are checked.
    for (const std::string mode : {"", "--deferred"}) {
        std::vector<std::string> extra = options;
        if (!mode.empty()) extra.push_back(mode);
        const auto out = Run(package, {"QYAddUniquePath"}, extra);
        EXPECT_TRUE(Has(out, "action QYAddUniquePath = 0"));
        if (!mode.empty()) {
            EXPECT_TRUE(Has(out, "log: 1: QYAddUniquePath 2: the installation's database is not available"));
            continue;
        }
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_TRUE(Has(out, "property P" + std::to_string(i) + "_QYADDUNIQUEPATH=" + cases[i].expected)) << cases[i].value;
    }
}

TEST_F(SetupActions, HidingAFolderKeepsItsOtherAttributes) {
    const std::string package = Package();
    fs::create_directories(drives_ / "c" / "Tarvex" / "Cache");
    // The folder starts with two attributes, so an action that wrote the hidden attribute alone
    // would be caught. Expected afterwards is 0x10 + 0x1 + 0x4 + 0x2 = 0x17.
    ASSERT_TRUE(SetFileAttributes("C:\\Tarvex\\Cache", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));

    // The property names the folder in other case and with a trailing backslash; it must still
    // reach the same folder.
    auto out = Run(package, {"HideFolder"}, {"--property", "QYFOLDERTOHIDE=C:\\TARVEX\\CACHE\\"});
    EXPECT_TRUE(Has(out, "action HideFolder = 0"));
    qy::UseRegistryFile(registry_);
    EXPECT_EQ(GetFileAttributes("C:\\Tarvex\\Cache"),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);

    // For a missing folder the Windows error, 2 for a file not found, is both the action's answer
    // and the third field of the log line.
    out = Run(package, {"HideFolder"}, {"--property", "QYFOLDERTOHIDE=C:\\Tarvex\\Missing"});
    EXPECT_TRUE(Has(out, "action HideFolder = 2"));
    EXPECT_EQ(CountStarting(out, "log: 1: HideFolder - the folder cannot be hidden 2: C:\\Tarvex\\Missing 3: 2"), 1u);
}

TEST_F(SetupActions, AVersionIsCutAtItsFirstPeriod) {
    const std::string package = Package();
    struct Case {
        const char* value;
        const char* expected;
    };
    // "11.0.9600.16428" is cut at the first period, not the last, and gives "11". A text without a
    // period stays whole, and so does ".5", where the cut would leave nothing.
    const Case cases[] = {{"5.50", "5"}, {"10.0", "10"}, {"11.0.9600.16428", "11"}, {"6", "6"}, {".5", ".5"}};
    for (const Case& c : cases) {
        const auto out = Run(package, {"StripIEVers"}, {"--property", std::string("IEVERS=") + c.value, "--show", "IEVERS"});
        EXPECT_TRUE(Has(out, std::string("property IEVERS=") + c.expected)) << c.value;
        EXPECT_TRUE(Has(out, "action StripIEVers = 0")) << c.value;
    }
}

TEST_F(SetupActions, TheBaseFolderIsSavedForLaterInstallations) {
    const std::string package = Package();
    Run(package, {"SaveDirsToReg"}, {"--property", "QYDIR=D:\\Tarvex Base\\"});
    EXPECT_EQ(Value(kInstallerKey, "QYDIR"), "D:\\Tarvex Base\\");
    // A deferred run cannot read the property: the saved folder stays.
    const auto out = Run(package, {"SaveDirsToReg"}, {"--deferred", "--property", "QYDIR=E:\\Other\\"});
    EXPECT_TRUE(Has(out, "action SaveDirsToReg = 0"));
    EXPECT_EQ(Value(kInstallerKey, "QYDIR"), "D:\\Tarvex Base\\");
    Run(package, {"SaveDirsToReg"});
    EXPECT_EQ(Value(kInstallerKey, "QYDIR"), "");
}

// Each feature here tests one condition for the two confirmation lists. Docs and Tools are to be
// installed and Old removed; Hidden has display 0 and Expert has level 5, above the INSTALLLEVEL
// of 3, so neither may appear although both are requested.
TEST_F(SetupActions, TheSummaryListsNumberTheFeaturesAcrossBothLists) {
    const std::string package = Package();
    TestPackage p = TestPackage::Existing(package);
    p.Row("Property", {"INSTALLLEVEL", "3"});
    p.Row("Directory", {"TARGETDIR", nullptr, "SourceDir"});
    p.Row("Directory", {"APPDIR", "TARGETDIR", "TARVEX~1|Tarvex App"});
    p.Row("Feature", {"Docs", nullptr, "Documentation", nullptr, 1, 2, "APPDIR", 0});
    p.Row("Feature", {"Tools", nullptr, "Tools", nullptr, 1, 3, nullptr, 0});
    p.Row("Feature", {"Old", nullptr, "Old Parts", nullptr, 1, 3, "APPDIR", 0});
    p.Row("Feature", {"Hidden", nullptr, "Hidden", nullptr, 0, 1, nullptr, 0});
    p.Row("Feature", {"Expert", nullptr, "Expert", nullptr, 1, 5, nullptr, 0});
    // Old rows of the two confirmation lists must be gone after the run, whatever their number,
    // while the row of another list stays.
    p.Row("ListView", {"CONFIRMATION_INSTALL", 1, "1", "stale", nullptr});
    p.Row("ListView", {"CONFIRMATION_REMOVE", 7, "7", "stale", nullptr});
    p.Row("ListView", {"OTHERLIST", 1, "1", "kept", nullptr});
    // Old is registered as installed, so the request for absent is a real removal.
    qy::msi::machine::RegisterProduct(kProduct, "Setup", {{"Old", INSTALLSTATE_LOCAL}});

    // The numbers are INSTALLSTATE values: 3 is local, 2 is absent and -1 is unknown. Main and
    // Shared, at -1, belong in neither list.
    const auto out = Run(package, {"DetectFeatureActionState"},
                         {"--property", "TARGETDIR=C:\\", "--feature", "Main=-1", "--feature", "Shared=-1", "--feature",
                          "Docs=3", "--feature", "Tools=3", "--feature", "Old=2", "--feature", "Hidden=3", "--feature",
                          "Expert=3", "--dump", "ListView"});
    EXPECT_TRUE(Has(out, "action DetectFeatureActionState = 0"));
    const std::vector<std::string> expected = {
        "row ListView: OTHERLIST|1|1|kept|",
        "row ListView: CONFIRMATION_INSTALL|1|1|Documentation --> C:\\Tarvex App\\|",
        "row ListView: CONFIRMATION_INSTALL|2|2|Tools|",
        "row ListView: CONFIRMATION_REMOVE|3|3|Old Parts from C:\\Tarvex App\\|",
    };
    // All ListView rows are compared in full and in order, so a stale or surplus row fails the
    // test. The removal list goes on with number 3 after the two installed features.
    std::vector<std::string> rows;
    for (const std::string& line : out)
        if (line.rfind("row ListView:", 0) == 0) rows.push_back(line);
    EXPECT_EQ(rows, expected);
}

// The package gets only two of the eight features, so one run covers both the switch that works
// and the six that find no feature. The state pair 2 3 means absent now and local after the
// installation.
TEST_F(SetupActions, TheFeatureSwitchesTurnTheirFeaturesOn) {
    const std::string package = Package();
    TestPackage p = TestPackage::Existing(package);
    p.Row("Feature", {"VorlixSoftware", nullptr, "Software", nullptr, 1, 9, nullptr, 0});
    p.Row("Feature", {"VorlixVISA", nullptr, "VISA", nullptr, 1, 9, nullptr, 0});
    const char* actions[] = {"EnableVorlixSoftware", "EnableVorlixDAQ",   "EnableVorlixVISA",   "EnableVorlixVXI",
                             "EnableVorlixTyrrand",  "EnableVorlixGPIB",  "EnableVorlixMotion", "EnableVorlixIVI"};
    const auto out = Run(package, std::vector<std::string>(std::begin(actions), std::end(actions)), {"--states"});
    EXPECT_TRUE(Has(out, "feature VorlixSoftware 2 3"));
    EXPECT_TRUE(Has(out, "feature VorlixVISA 2 3"));
    // The first two answer the installer's status (the package has no VorlixDAQ); the others always 0.
    EXPECT_TRUE(Has(out, "action EnableVorlixSoftware = 0"));
    // 1606 is ERROR_UNKNOWN_FEATURE.
    EXPECT_TRUE(Has(out, "action EnableVorlixDAQ = 1606"));
    for (std::size_t i = 2; i < std::size(actions); ++i) EXPECT_TRUE(Has(out, std::string("action ") + actions[i] + " = 0"));
    EXPECT_EQ(CountStarting(out, "log: 1: Feature not switched on"), 6u);
}

// Deferred, only CustomActionData can be read and the database is not there: each action leaves the
// installation as it was and says why in the log; only HideFolder answers its failure, as it always does.
TEST_F(SetupActions, DeferredTheSetupActionsLeaveEverythingAsItWas) {
    const std::string package = Package();
    TestPackage p = TestPackage::Existing(package);
    p.Row("QYSelfReg", {"C:\\Libs\\a.dll", "App", nullptr});
    fs::create_directories(drives_ / "c" / "Cache");
    struct Case {
        const char* action;
        const char* status;
        const char* logged;
    };
    // HideFolder logs an empty folder name because the property cannot be read in a deferred run;
    // it therefore answers 3, path not found, and not the 2 of a named folder that is missing.
    const Case cases[] = {
        {"ProcessQYSelfReg", "0", "log: 1: ProcessQYSelfReg 2: the installation's database is not available"},
        {"DetectFeatureActionState", "0", "log: 1: DetectFeatureActionState 2: the installation's database is not available"},
        {"HideFolder", "3", "log: 1: HideFolder - the folder cannot be hidden 2:  3: 3"},
        {"StripIEVers", "0", nullptr},  // IEVERS reads empty: nothing to cut
    };
    for (const Case& c : cases) {
        const auto out = Run(package, {c.action},
                             {"--deferred", "--property", "QYFOLDERTOHIDE=C:\\Cache", "--property", "IEVERS=5.50"});
        EXPECT_TRUE(Has(out, std::string("action ") + c.action + " = " + c.status)) << c.action;
        if (c.logged) {
            EXPECT_TRUE(Has(out, c.logged)) << c.action;
        }
    }
    // C:\Cache does exist and was named in the property, so its unchanged attributes show that the
    // action did not reach it.
    qy::UseRegistryFile(registry_);
    EXPECT_EQ(GetFileAttributes("C:\\Cache"), FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
