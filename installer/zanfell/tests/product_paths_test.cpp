// Product-path detection: its routines as tables, and ReadDirsFromReg through msi-run on a machine whose
// Windows paths map to folders under the test's drive root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "installer/zanfell/path_routines.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/tests/msi_run_fixture.h"
#include "tests/msipackage/test_package.h"

using namespace zanfell;
using qy::msitest::TestPackage;
namespace fs = std::filesystem;

namespace {

// Version numbers are compared by size elsewhere, so this table settles how texts collapse into
// one integer. Texts without a usable number give 0 and never an error, which makes 0 mean that
// nothing was recognised.
TEST(PathRoutines, VersionTextsAsNumbers) {
    struct Case {
        const char* text;
        int number;
    };
    const Case cases[] = {
        {"5.1.2", 512}, {"6.0", 600}, {"5.0.1", 501}, {"4.10", 410}, {"1.2.3.4", 123}, {"5.1", 510},
        {"5.10", 510},  {"", 0},      {"abc", 0},     {"7", 700},    {"7.123", 700}, {"99999999999.1", INT_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionTextToNumber(c.text), c.number) << c.text;
}

// A search that finds no usable version still answers 0 and leaves the output as it was, so a
// caller has to preset the output to notice it. Only a key that cannot be opened or an empty key
// text gives another status.
TEST(PathRoutines, TheNewestVersionKeyIsTheFirstWithTheLargestNumber) {
    qy::UseInMemoryRegistry();
    struct Case {
        const char* name;
        std::vector<std::string> subkeys;
        int result;
        std::string chosen;
    };
    // 6.0 wins the plain case because 600 is larger than 500 and 510. For equal numbers 5.10 is
    // written first and 5.1 is still chosen, so the order of writing does not decide. Common and
    // 0.0 both score 0, which is not enough to be chosen.
    const Case cases[] = {
        {"plain", {"5.0", "5.1", "6.0"}, 0, "6.0"},
        {"equal numbers", {"5.10", "5.1"}, 0, "5.1"},
        {"nothing scores", {"Common", "0.0"}, 0, "unchanged"},
        {"no subkeys", {}, 0, "unchanged"},
    };
    for (const Case& c : cases) {
        const std::string key = std::string("Software\\Versions\\") + c.name;
        // Writing a value creates the key itself. Without it the case that has no subkeys would
        // meet a missing key and test the failure status instead.
        RegWriteString(HKEY_LOCAL_MACHINE, key, "x", "");
        for (const std::string& subkey : c.subkeys) RegWriteString(HKEY_LOCAL_MACHINE, key + "\\" + subkey, "x", "");
        std::string chosen = "unchanged";
        EXPECT_EQ(FindNewestVersionKey(HKEY_LOCAL_MACHINE, key, chosen), c.result) << c.name;
        EXPECT_EQ(chosen, c.chosen) << c.name;
    }
    // A missing key and an empty key text have statuses of their own, and neither call touches the
    // output.
    std::string chosen = "unchanged";
    EXPECT_EQ(FindNewestVersionKey(HKEY_LOCAL_MACHINE, "Software\\Missing", chosen), kRegKeyFailed);
    EXPECT_EQ(FindNewestVersionKey(HKEY_LOCAL_MACHINE, "", chosen), 10);
    EXPECT_EQ(chosen, "unchanged");
}

// The two checks answer different questions. The path check is already satisfied by a drive that
// exists, while the folder check needs the whole path to be there and to be a folder.
TEST(PathRoutines, PathsAndFoldersExistWithoutTheCurrentFolderMoving) {
    const fs::path root = fs::path(::testing::TempDir()) / ("paths_" + std::to_string(getpid()));
    fs::create_directories(root / "c" / "Tarvex");
    std::ofstream(root / "c" / "file.txt") << "x";
    qy::SetWindowsDriveRoot(root.string());
    // The current folder belongs to the whole process. It is noted before the checks and compared
    // after them, because a check that changed into the folder to probe it would disturb
    // everything that uses relative paths.
    const fs::path before = fs::current_path();
    struct Case {
        const char* path;
        bool path_exists;
        bool folder_exists;
    };
    const Case cases[] = {
        {"C:\\Tarvex", true, true},          {"c:\\TARVEX\\", true, true},       {"C:\\Missing\\Deep", true, false},
        {"C:\\file.txt", true, false},       {"Q:\\Tarvex", false, false},        {"C:", false, false},
        {"", false, false},                  {"\\Server\\Share", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsExistingPath(c.path), c.path_exists) << c.path;
        EXPECT_EQ(IsExistingFolder(c.path), c.folder_exists) << c.path;
    }
    EXPECT_EQ(fs::current_path(), before);
    // The backslash is added only where the text does not end in one, so a second call changes
    // nothing. An empty text becomes a lone backslash, so callers that treat empty as not set must
    // check before they append.
    EXPECT_EQ(AppendBackslash("C:\\A"), "C:\\A\\");
    EXPECT_EQ(AppendBackslash("C:\\A\\"), "C:\\A\\");
    EXPECT_EQ(AppendBackslash(""), "\\");
    // The drive root is a setting of the process. It is put back before the folder goes, or later
    // tests would map their Windows paths into a deleted folder.
    qy::SetWindowsDriveRoot("");
    fs::remove_all(root);
}

class ProductPaths : public zanfell::test::MsiRunFixture {
protected:
    std::string Package() {
        const std::string path = PackagePath("paths");
        TestPackage p(path);
        p.Row("Property", {"ProductCode", "{E5555555-2222-4333-8444-555555555555}"});
        p.Row("Property", {"ProgramFilesFolder", "C:\\Program Files\\"});
        p.Row("Property", {"SystemFolder", "C:\\Windows\\System32\\"});
        return path;
    }
    // The extra options go before the action name on the msi-run command line. The output lines
    // come back for whole-line checks with Has.
    std::vector<std::string> Run(const std::string& package, std::vector<std::string> extra = {}) {
        return RunLibrary(QY_ZANFELL, package, {"ReadDirsFromReg"}, std::move(extra));
    }
    // A folder under the drive root, and its Windows path.
    std::string Folder(const std::string& windows) {
        // The mapping follows the drive root set by the fixture, so a folder on D: also brings
        // drive D: into being. Returning the Windows path lets a test create the folder and
        // register it in one expression.
        fs::create_directories(qy::MapWindowsPath(windows));
        return windows;
    }
    // Each name becomes a pair of arguments: IEVERSION turns into --show IEVERSION.
    static std::vector<std::string> Shows(std::initializer_list<const char*> properties) {
        std::vector<std::string> options;
        for (const char* p : properties) options.insert(options.end(), {"--show", p});
        return options;
    }
};

// The base folder has an order of sources: a value given on the command line, then the registered
// one if its drive exists, then the Program Files default.
TEST_F(ProductPaths, TheBaseFolderComesFromThePackageTheRegistryOrProgramFiles) {
    const std::string package = Package();
    // The fixture makes only drive c. This adds D:, while Q: and E: stay missing.
    fs::create_directories(drives_ / "d");
    struct Case {
        const char* name;
        const char* registered;  // nullptr: no value
        std::vector<std::string> options;
        const char* expected;
    };
    // D:\Tarvex is taken although only its drive exists, and it gains the closing backslash.
    // Q:\Tarvex is dropped for the default because there is no such drive. The command line wins
    // over a valid registered value and is not checked against the drives, since E: is missing
    // too.
    const Case cases[] = {
        {"nothing registered", nullptr, {}, "C:\\Program Files\\Tarvex\\"},
        {"registered on a missing drive", "Q:\\Tarvex", {}, "C:\\Program Files\\Tarvex\\"},
        {"registered on a drive that exists", "D:\\Tarvex", {}, "D:\\Tarvex\\"},
        {"given on the command line", "D:\\Tarvex", {"--property", "QYDIR=E:\\Chosen\\"}, "E:\\Chosen\\"},
    };
    for (const Case& c : cases) {
        // The registry file lasts for the whole test, so a value from the case before would still
        // be there. On the first pass there is nothing to delete, and the status is not looked at.
        RegDeleteValueOf(HKEY_LOCAL_MACHINE, kInstallerKey, "QYDIR");
        if (c.registered) RegWriteString(HKEY_LOCAL_MACHINE, kInstallerKey, "QYDIR", c.registered);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--show", "QYDIR", "--dump", "Directory"});
        const auto out = Run(package, options);
        EXPECT_TRUE(Has(out, "action ReadDirsFromReg = 0")) << c.name;
        EXPECT_TRUE(Has(out, std::string("property QYDIR=") + c.expected)) << c.name;
        // The Directory row is expected whatever the source of the folder was, because the row
        // only names the property and its parent.
        EXPECT_TRUE(Has(out, "row Directory: QYDIR|TARGETDIR|.")) << c.name;
    }
}

// One run over a machine with many products, each registered in a slightly different way. A folder
// that is registered but missing has to count as not installed.
TEST_F(ProductPaths, ProductsInstalledAtMappedPathsAreFound) {
    const std::string package = Package();
    const std::string tarvex = "Software\\Tarvex\\";
    // The folder exists, so its property gets a closing backslash, while the NOBS property shows
    // the Bin folder without one. Version 1.0.4 also appears as the number 104.
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "QY-Servers\\1.0", "Path", Folder("C:\\QY Servers"));
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "QY-Servers\\1.0", "Version", "1.0.4");
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "QY-Servers\\1.0", "BinDir", Folder("C:\\QY Servers\\Bin"));
    // CurrentVersion names the subkey to read, here 7.1, whose number is 710.
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Graphlon", "CurrentVersion", "7.1");
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Graphlon\\7.1", "Path", Folder("D:\\Graphlon 7.1"));
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Graphlon\\7.1", "Language", "German");
    // No CurrentVersion is written here, so the newest key has to be found by number: 600 for 6.0
    // beats 500 and 510. No Language is written either, and English is expected in its place.
    for (const char* version : {"5.0", "5.1", "6.0"})
        RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Pontrel\\" + version, "InstallDir", Folder(std::string("C:\\Pontrel\\") + version));
    // Two versions of the engine are registered with folders that exist, and the results are taken
    // from 6.1.
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Graphlon Run-Time Engine\\6.1", "Path", Folder("C:\\RTE\\6.1"));
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Graphlon Run-Time Engine\\6.1", "CompatibilityMode", "Strict");
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Graphlon Run-Time Engine\\5.1", "Path", Folder("C:\\RTE\\5.1"));
    // This folder exists as well, yet the expected value is the folder of the detected Graphlon.
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Graphlon Add-ons", "InstallDir", Folder("C:\\Addons"));
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Vorlix DAQ\\6.5", "Path", Folder("C:\\DAQ 6.5"));
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Vorlix Motion\\CurrentVersion", "InstallDir", Folder("C:\\Motion"));
    // The drive is there but the folder is not, so both driver properties stay empty while the
    // product's own folder and version are still reported.
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Vorlix Motion\\CurrentVersion", "DriverDir", "C:\\Motion\\Missing");
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Vorlix Motion\\CurrentVersion", "Version", "2.3");
    // The folder is never created, so the entry alone must not make the product count as detected.
    RegWriteString(HKEY_LOCAL_MACHINE, tarvex + "Vorlix VXI\\CurrentVersion", "Path", "C:\\VXI Gone");
    RegWriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pontrel", "UninstallString",
                   "\"C:\\Pontrel\\uninst.exe\" /x");
    // HKLM has no entry for this product. A lookup that fell back to the user's own hive would
    // show this command in VORLIXGPIB1UNINSTALL.
    RegWriteString(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlix GPIB",
                   "UninstallString", "C:\\Users\\me\\evil.exe");
    RegWriteString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", "Version", "6.0.2800");
    // The version sits in the key's unnamed value and keeps its commas in the property.
    RegWriteString(HKEY_CLASSES_ROOT, "CLSID\\{bdc67890-4fc0-11d0-a805-00aa006d2ea4}\\InstalledVersion", "", "4,71,0,1719");
    fs::create_directories(drives_ / "c" / "Windows" / "System32");
    // ODBC is detected by this library in the system folder. The next test has no such file and
    // expects NO.
    fs::copy_file(QY_MODULE_STEPS, drives_ / "c" / "Windows" / "System32" / "odbc32.dll");

    std::vector<std::string> options = Shows({"QYSERVERSDIR", "QYSERVERSDETECTED", "QYSERVERSVERSION", "QYSERVERSVERSIONNUMERIC",
                                         "QYSERVERSBINDIRNOBS", "GRAPHLONDIR", "GRAPHLONVERSION", "GRAPHLONVERSIONNUMERIC",
                                         "GRAPHLONLANG", "PONTRELDIR", "PONTRELVERSION", "PONTRELLANG", "GRAPHLONRTEDIR",
                                         "GRAPHLONRTEVERSION", "GRAPHLONRTEDETECTED", "GRAPHLONRTECOMPATMODE",
                                         "GRAPHLONRTERTEDETECTED", "GRAPHLONADDONSDIRPRESET", "GRAPHLONADDONSDIR",
                                         "VORLIXDAQDIR", "VORLIXDAQDETECTED", "VORLIXMOTIONDIR", "VORLIXMOTIONVERSION",
                                         "VORLIXMOTIONDRVDIR", "VORLIXMOTIONDRVVERSION", "VORLIXVXIDIR", "VORLIXVXIDETECTED",
                                         "PONTREL1UNINSTALL", "VORLIXGPIB1UNINSTALL", "IEVERSION", "IEDETECTED",
                                         "DCOM9XVERSION", "DCOM9XDETECTED", "ODBC32DETECTED", "QYOSDIR"});
    options.insert(options.end(), {"--dump", "Directory"});
    const auto out = Run(package, options);
    // Has compares whole lines, so an entry that ends in the equals sign demands an empty property
    // and does not match one with a value.
    const std::vector<std::string> expected = {
        "action ReadDirsFromReg = 0",
        "property QYSERVERSDIR=C:\\QY Servers\\",
        "property QYSERVERSDETECTED=YES",
        "property QYSERVERSVERSION=1.0.4",
        "property QYSERVERSVERSIONNUMERIC=104",
        "property QYSERVERSBINDIRNOBS=C:\\QY Servers\\Bin",
        "property GRAPHLONDIR=D:\\Graphlon 7.1\\",
        "property GRAPHLONVERSION=7.1",
        "property GRAPHLONVERSIONNUMERIC=710",
        "property GRAPHLONLANG=German",
        "property PONTRELDIR=C:\\Pontrel\\6.0\\",
        "property PONTRELVERSION=6.0",
        "property PONTRELLANG=English",
        "property GRAPHLONRTEDIR=C:\\RTE\\6.1\\",
        "property GRAPHLONRTEVERSION=6.1",
        "property GRAPHLONRTEDETECTED=YES",
        "property GRAPHLONRTECOMPATMODE=Strict",
        "property GRAPHLONRTERTEDETECTED=NO",
        "property GRAPHLONADDONSDIRPRESET=NO",
        "property GRAPHLONADDONSDIR=D:\\Graphlon 7.1\\",  // taken over from the detected Graphlon
        "property VORLIXDAQDIR=C:\\DAQ 6.5\\",
        "property VORLIXDAQDETECTED=YES",
        "property VORLIXMOTIONDIR=C:\\Motion\\",
        "property VORLIXMOTIONVERSION=2.3",
        "property VORLIXMOTIONDRVDIR=",
        "property VORLIXMOTIONDRVVERSION=",
        "property VORLIXVXIDIR=",
        "property VORLIXVXIDETECTED=NO",
        "property PONTREL1UNINSTALL=\"C:\\Pontrel\\uninst.exe\" /x",
        "property VORLIXGPIB1UNINSTALL=",  // only HKLM's uninstall entries are read
        "property IEVERSION=6.0.2800",
        "property IEDETECTED=YES",
        "property DCOM9XVERSION=4,71,0,1719",
        "property DCOM9XDETECTED=YES",
        "property ODBC32DETECTED=YES",
        "property QYOSDIR=WinNT",
    };
    for (const std::string& line : expected) EXPECT_TRUE(Has(out, line)) << line;
    EXPECT_TRUE(Has(out, "row Directory: GRAPHLONDIR|TARGETDIR|."));
}

TEST_F(ProductPaths, APresetFolderStaysWhileItsDetectionFollowsTheRegistry) {
    const std::string package = Package();
    RegWriteString(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\QY-Servers\\1.0", "Path", Folder("C:\\QY Servers"));
    const auto out = Run(package, {"--property", "QYSERVERSDIR=E:\\Elsewhere\\", "--show", "QYSERVERSDIR", "--show",
                                   "QYSERVERSDETECTED", "--show", "ODBC32DETECTED", "--show", "IEDETECTED", "--dump", "Directory"});
    EXPECT_TRUE(Has(out, "property QYSERVERSDIR=E:\\Elsewhere\\"));
    EXPECT_TRUE(Has(out, "property QYSERVERSDETECTED=YES"));
    EXPECT_TRUE(Has(out, "property ODBC32DETECTED=NO"));
    EXPECT_TRUE(Has(out, "property IEDETECTED=NO"));
    // The preset property gets its Directory row too. The shared folder hangs below QYDIR under
    // the default name Shared.
    EXPECT_TRUE(Has(out, "row Directory: QYSERVERSDIR|TARGETDIR|."));
    EXPECT_TRUE(Has(out, "row Directory: QYSHAREDDIR|QYDIR|Shared"));
    // The log shows the registered text as it was read, without the closing backslash that the
    // folder properties get. The final space is part of the line, because Has accepts no partial
    // match.
    EXPECT_TRUE(Has(out, "log: QYPaths: Software\\Tarvex\\QY-Servers\\1.0\\Path is C:\\QY Servers - Return value = 0. "
                         "Property name is "));
}

// A directory row already there does not stop the detection; one that cannot be added stops it with 1603.
TEST_F(ProductPaths, OnlyADirectoryRowThatCannotBeAddedStopsTheDetection) {
    const std::string package = Package();
    // The row is put into the package before the run, so the action meets its own row already
    // present. NO for IEDETECTED, as opposed to an empty value, proves that the later steps ran.
    TestPackage::Existing(package).Row("Directory", {"QYSERVERSDIR", "TARGETDIR", "."});
    auto out = Run(package, {"--show", "IEDETECTED"});
    EXPECT_TRUE(Has(out, "action ReadDirsFromReg = 0"));
    EXPECT_TRUE(Has(out, "property IEDETECTED=NO"));

    // Without the table no row can be added, whatever its content.
    TestPackage::Existing(package).DropTable("Directory");
    out = Run(package, {"--show", "IEDETECTED", "--show", "QYDIR"});
    EXPECT_TRUE(Has(out, "action ReadDirsFromReg = 1603"));
    EXPECT_TRUE(Has(out, "property IEDETECTED="));  // the later rows did not run
    // The base folder was set before its row failed, and the failure does not take it back.
    EXPECT_TRUE(Has(out, "property QYDIR=C:\\Program Files\\Tarvex\\"));
}

// A deferred action cannot reach the session's properties, so there is nowhere to put a result. It
// answers 0 because any failure status would stop the installation.
TEST_F(ProductPaths, DeferredNothingIsDetected) {
    const std::string package = Package();
    const auto out = Run(package, {"--deferred"});
    EXPECT_TRUE(Has(out, "action ReadDirsFromReg = 0"));
    EXPECT_TRUE(Has(out, "log: 1: ReadDirsFromReg 2: nothing to detect in a deferred action"));
}

}  // namespace
