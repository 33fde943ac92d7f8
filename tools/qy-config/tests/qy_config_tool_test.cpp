// The configuration-utility stand-in as a person runs it: a registry file and a configuration database of
// its own, the test configuration libraries registered through their own entry points, their dialogs filled
// in from the command line (no display, so no window), and each run's output, errors and exit code captured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/framework/config_api.h"
#include "framework/api/server_registry_keys.h"
#include "platform/com/com_api.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"
#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

using qy::test::Outcome;

// Runs the qy-config program against a registry file and a database in a temporary folder, and
// checks its exit code, output and errors. Every test starts from what SetUp leaves: a new
// database and both test libraries registered. Commands go through Config and Exec to RunProgram,
// and what one run stores reaches the next through the files in that folder, so the order of the
// runs inside a test matters. Some tests also read or write the registry file from the test
// process itself, and the last one loads both libraries directly to check how they share a
// database.
class QyConfigTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        // The tests of one process share the path, so the folder is emptied first; remove_all on a
        // missing folder is no error.
        work_ = fs::temp_directory_path() / ("qy-config-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        // The path goes into the environment before the first program is started, since that is
        // how the programs learn which registry file to use.
        registry_ = (work_ / "registry.reg").string();
        ::setenv("QY_REGISTRY", registry_.c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-made registry or database.
        ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {(work_ / "config.moxl").string()}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_QY_CONFIG, {"register", QY_TEST_CONFIG_LIBRARY}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_QY_CONFIG, {"register", QY_TEST_CONFIG_LIBRARY_TWO}).exit, 0);
    }
    // Also runs after a failed SetUp. The environment keeps naming the removed registry file until
    // the next SetUp sets it again.
    void TearDown() override { fs::remove_all(work_); }

    Outcome Exec(const std::string& program, const std::vector<std::string>& args) {
        return qy::test::RunProgram(program, args, work_);
    }
    Outcome Config(const std::vector<std::string>& args) { return Exec(QY_TEST_QY_CONFIG, args); }
    // Reads the registry file in this process, so a check does not depend on what qy-config
    // reports about itself. The result code is dropped and text starts out empty: the tests expect
    // "" for a value that is gone.
    std::string Registered(const std::string& server, const char* value) {
        qy::UseRegistryFile(registry_);
        std::string text;
        qy::RegGetString(HKEY_LOCAL_MACHINE, std::string(QY_VEXA_SERVERS_KEY) + "\\" + server, value, text);
        return text;
    }

    // A CfgTest command (its words after the server name) and what its error output says.
    struct Refusal {
        std::vector<std::string> args;
        std::string says;
    };
    // Each run exits 1, prints nothing on its output and says why on its errors.
    template <std::size_t N>
    void ExpectRefused(const Refusal (&cases)[N]) {
        // The array's length is deduced, so a caller passes just its table. The cases run one
        // after another on the same database; the callers list it afterwards to see that none of
        // them wrote.
        for (const Refusal& c : cases) {
            std::vector<std::string> args{"CfgTest"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const Outcome run = Config(args);
            // The first word labels the messages, so a case needs at least one. EXPECT lets the
            // remaining cases run after one has failed.
            EXPECT_EQ(run.exit, 1) << c.args[0] << ": " << run.err;
            // A search and not a comparison: says may be just the telling part of the message.
            EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args[0] << ": " << run.err;
            EXPECT_EQ(run.out, "") << c.args[0];
        }
    }

    fs::path work_;
    // Kept as a string because setenv, UseRegistryFile and the expected messages want it in that
    // form.
    std::string registry_;
};

// Controls are named by their label or their number.
TEST_F(QyConfigTool, ConfiguresAServerThroughItsRegisteredLibrarysDialogs) {
    // Registering stored the library's path under the server's key; the same value must be gone
    // after an unregister.
    EXPECT_EQ(Registered("CfgTest", "Configuration"), QY_TEST_CONFIG_LIBRARY);

    // The first control is named by label, the second by number. A successful registration prints
    // the name it stored.
    EXPECT_EQ(Config({"CfgTest", "register-resource", "--set", "Comm Name=Line1", "--set", "1101=COM2", "--ok"}).out,
              "Line1\n");
    EXPECT_EQ(Config({"CfgTest", "resources"}).out, "Line1\n");
    // Without --ok or --cancel the dialog still ends with OK, as the stored device shows. "line1"
    // picks the list entry "Line1", so the case of the letters does not matter there.
    EXPECT_EQ(Config({"CfgTest", "register-device", "--set", "Device Name=PLC1", "--set", "Comm Resource=line1"}).out,
              "PLC1\n");
    // The printed fields are device, item, address, data type, count, on-change flag and rate,
    // parted by tabs. Control 1303 is the count, hence the 2, and "yes" for the check box is
    // stored as 1.
    EXPECT_EQ(Config({"CfgTest", "register-item", "PLC1", "--set", "Item Name=Tank", "--set", "Address=40010", "--set",
                      "Data Type=VT_R4", "--set", "1303=2", "--set", "On Data Change=yes", "--set", "Rate (msec)=250",
                      "--ok"})
                  .out,
              "PLC1\tTank\t40010\tVT_R4\t2\t1\t250\n");
    // The count is the number of copies: 2 adds Tank1 and Tank2 beside Tank. The other fields, the
    // address included, are copied unchanged.
    EXPECT_EQ(Config({"CfgTest", "duplicate-item", "PLC1", "Tank", "2"}).exit, 0);
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out,
              "Tank\t40010\tVT_R4\t2\t1\t250\nTank1\t40010\tVT_R4\t2\t1\t250\nTank2\t40010\tVT_R4\t2\t1\t250\n");
    // 1200 is the number of the control that the other runs name "Device Name", so the device is
    // stored as Spare.
    EXPECT_EQ(Config({"CfgTest", "register-device", "--set", "1200=Spare", "--ok"}).out, "Spare\n");
    // The name on the command line picks the row and the one in --set replaces it: the listing
    // below has Press and no Spare.
    EXPECT_EQ(Config({"CfgTest", "edit-device", "Spare", "--set", "Device Name=Press", "--ok"}).out, "Press\n");
    EXPECT_EQ(Config({"CfgTest", "devices"}).out, "PLC1\nPress\n");
    EXPECT_EQ(Config({"CfgTestTwo", "devices"}).out, "") << "each library lists its own server's rows";
    // The dialog opens on the stored item: what is not set keeps its stored value.
    EXPECT_EQ(Config({"CfgTest", "edit-item", "PLC1", "Tank1", "--set", "Address=40020", "--set", "Data Type=VT_I2",
                      "--set", "Rate (msec)=500"})
                  .out,
              "PLC1\tTank1\t40020\tVT_I2\t2\t1\t500\n");
    // Tank2 alone goes. Tank still has 40010, which shows that the edit of its copy Tank1 did not
    // reach it.
    EXPECT_EQ(Config({"CfgTest", "unregister-item", "PLC1", "Tank2"}).exit, 0);
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out,
              "Tank\t40010\tVT_R4\t2\t1\t250\nTank1\t40020\tVT_I2\t2\t1\t500\n");
    EXPECT_EQ(Config({"CfgTest", "procedures"}).out, "0x5FFBC\n");
}

// A dialog that refuses a value, is cancelled or cannot be filled in writes nothing and says why.
TEST_F(QyConfigTool, ADialogThatIsNotEndedWithOkWritesNothingAndExitsNonZero) {
    // The refused item cases below need an existing device, and the closing listing must show this
    // one and no other.
    ASSERT_EQ(Config({"CfgTest", "register-device", "--set", "Device Name=PLC1"}).exit, 0);
    // A refused value, a cancel and a control that cannot be filled in are covered. In the fourth
    // case PLC2 is a good name set first, yet it must not be stored, because the setting after it
    // fails.
    const Refusal cases[] = {
        {{"register-item", "PLC1", "--set", "Item Name=Tank", "--set", "Count=0", "--ok"},
         "Enter a whole number from 1 to 2048."},
        {{"register-item", "PLC1", "--set", "Item Name=", "--ok"}, "You must enter a name!"},
        {{"register-item", "PLC1", "--set", "Item Name=Tank", "--cancel"}, "register-item answered 5: cancelled"},
        {{"register-device", "--set", "Device Name=PLC2", "--set", "Comm Resource=Nowhere"}, "could not be filled in"},
        {{"register-device", "--set", "Colour=red"}, "no control labelled \"Colour\""},
        {{"edit-device", "PLC1", "--set", "Device Name=PLC3", "--cancel"}, "edit-device answered 5"},
    };
    ExpectRefused(cases);
    // The refused items were aimed at PLC1, so its empty listing covers them. The device listing
    // then shows that neither PLC2 was added nor PLC1 renamed to PLC3.
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out, "");
    EXPECT_EQ(Config({"CfgTest", "devices"}).out, "PLC1\n");
}

// A value is stored exactly as given or refused: the run names the control and why, and writes nothing.
TEST_F(QyConfigTool, AValueTheControlDoesNotHoldExactlyIsRefusedAndNothingIsWritten) {
    ASSERT_EQ(Config({"CfgTest", "register-device", "--set", "Device Name=PLC1"}).exit, 0);
    // A digits-only control would drop the point of "1.5" and hold 15, ten times the value asked
    // for, so the run refuses it. The name of 257 characters is one over the limit. In the last
    // case the new name PLC9 is accepted first and must still be dropped when the resource has no
    // entry.
    const Refusal cases[] = {
        {{"register-item", "PLC1", "--set", "Item Name=Tank", "--set", "Count=1.5"},
         "\"Count\" (control 1303) takes the digits 0-9 only, so \"1.5\" would be stored as \"15\""},
        {{"register-item", "PLC1", "--set", "Item Name=Tank", "--set", "Count=-3"}, "\"Count\" (control 1303) takes"},
        {{"register-item", "PLC1", "--set", "Item Name=" + std::string(257, 'n')},
         "\"Item Name\" (control 1300) takes at most 256 characters, not 257"},
        {{"register-item", "PLC1", "--set", "Item Name=Tank", "--set", "Data Type=VT_I9"}, "has no entry \"VT_I9\""},
        {{"register-item", "PLC1", "--set", "Item Name=Tank", "--set", "On Data Change=2"}, "give 1 or 0"},
        {{"edit-device", "PLC1", "--set", "Device Name=PLC9", "--set", "Comm Resource=Nowhere"}, "no entry"},
    };
    ExpectRefused(cases);
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out, "");
    EXPECT_EQ(Config({"CfgTest", "devices"}).out, "PLC1\n");
    // The same values, given as the controls hold them, are stored; a label matches without its blanks.
    EXPECT_EQ(Config({"CfgTest", "register-item", "PLC1", "--set", "ItemName=" + std::string(256, 'n'), "--set",
                      "Count=15", "--set", "Rate(msec)=1.5"})
                  .exit,
              0);
    // Address, data type and the on-change flag were not set, so the row shows the dialog's own
    // starting values: 40001, VT_UI2 and 0.
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out, std::string(256, 'n') + "\t40001\tVT_UI2\t15\t0\t1.5\n");
}

// The controls of a dialog are listed without a display, and nothing is written.
TEST_F(QyConfigTool, ControlsListsADialogsControlsWithTheirValuesAndChoices) {
    ASSERT_EQ(Config({"CfgTest", "register-device", "--set", "Device Name=PLC1"}).exit, 0);
    ASSERT_EQ(Config({"CfgTest", "register-item", "PLC1", "--set", "Item Name=Tank", "--set", "Address=40010"}).exit, 0);
    // The words after "controls" are those of the command whose dialog is wanted, so the values
    // shown are the ones stored for Tank.
    const Outcome run = Config({"CfgTest", "controls", "edit-item", "PLC1", "Tank"});
    EXPECT_EQ(run.exit, 0) << run.err;
    // Each line is looked for by itself, so neither the order of the lines nor further controls
    // matter. The check box line starts at the tab because its number is left open.
    for (const char* line : {"1300\t\"Item Name:\"\tedit, at most 256 characters\t\"Tank\"\n",
                             "1301\t\"Address:\"\tedit, at most 256 characters\t\"40010\"\n",
                             "1302\t\"Data Type:\"\tlist\t\"VT_UI2\"\tVT_BOOL | VT_I2 | VT_UI2 | VT_I4 | VT_R4 | VT_R8 | VT_BSTR\n",
                             "1303\t\"Count:\"\tedit, digits only\t\"1\"\n", "\t\"On Data Change\"\tcheck box\t"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    }
    // The device dialog is listed without naming a device, so the label and kind of the control
    // are checked and no value.
    const Outcome device = Config({"CfgTest", "controls", "device"});
    EXPECT_EQ(device.exit, 0) << device.err;
    EXPECT_NE(device.out.find("\t\"Device Name:\"\tedit"), std::string::npos) << device.out;
    // One device and the item as it was registered: listing the controls stored nothing.
    EXPECT_EQ(Config({"CfgTest", "devices"}).out, "PLC1\n");
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out, "Tank\t40010\tVT_UI2\t1\t0\t1000\n");

    // A wrong label is answered with the dialog's controls on the error output, in the format of
    // the "controls" command, so the right label can be read off.
    const Outcome unknown = Config({"CfgTest", "register-device", "--set", "Colour=red"});
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_NE(unknown.err.find("\t\"Device Name:\"\tedit"), std::string::npos) << unknown.err;
    // "devices" opens no dialog, so asking for its controls is a wrong command line, exit code 2,
    // and not a failed run, which gives 1.
    EXPECT_EQ(Config({"CfgTest", "controls", "devices"}).exit, 2);
}

#ifdef QY_TEST_WINDOWS
// A display that is named but cannot be opened: the dialog runs without a window, after a one-line notice.
TEST_F(QyConfigTool, ADisplayThatCannotBeOpenedRunsTheDialogWithoutAWindow) {
    // Registered while DISPLAY is still unset, so the notice can come from the run below alone.
    // QT_QPA_PLATFORM is removed before that run because it would let Qt choose a platform that
    // needs no display.
    ASSERT_EQ(Config({"CfgTest", "register-device", "--set", "Device Name=PLC1"}).exit, 0);
    ::setenv("DISPLAY", ":4711", 1);
    ::unsetenv("QT_QPA_PLATFORM");
    // No --set is given, so the dialog ends with the stored values and prints the unchanged name.
    const Outcome run = Config({"CfgTest", "edit-device", "PLC1"});
    ::unsetenv("DISPLAY");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "PLC1\n");
    // Compared whole, so nothing else may appear on the error output.
    EXPECT_EQ(run.err, "qy-config: cannot open the display \":4711\": the dialog runs without a window (give its "
                       "values with --set)\n");
}
#endif

// A line of the registry file that cannot be read is told by its number and survives qy-config's writes;
// a registry path that is a folder is named as one.
TEST_F(QyConfigTool, TheRegistryFilesUnreadableLinesAreKeptAndAFolderIsNamed) {
    std::string text;
    {
        // The inner block closes the file before it is opened again for writing.
        std::ifstream in(registry_);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The closing quote is left out, which makes the line unreadable as a value.
    const std::string bad = "\"Port\"=\"/dev/ttyUSB0";
    text.insert(text.find('\n', text.find("[HKEY_")) + 1, bad + "\n");
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before qy-config starts.
    std::ofstream(registry_, std::ios::trunc) << text;
    // Unregistering makes qy-config rewrite the file, which is when a line it cannot read could
    // get lost.
    const Outcome run = Config({"unregister", QY_TEST_CONFIG_LIBRARY});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("qy-config: line 4 of the registry file " + registry_ + " cannot be read; it is kept as it is"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Registered("CfgTest", "Configuration"), "") << "the write went through";
    std::ifstream in(registry_);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The line breaks on both sides show that the line survived whole and was not joined to its
    // neighbours.
    EXPECT_NE(after.find("\n" + bad + "\n"), std::string::npos) << after;

    const std::string folder = (work_ / "folder.reg").string();
    // A folder bearing the name of a registry file. QY_REGISTRY points at it for this one run and
    // is set back before the checks.
    fs::create_directories(folder);
    ::setenv("QY_REGISTRY", folder.c_str(), 1);
    const Outcome refused = Config({"register", QY_TEST_CONFIG_LIBRARY});
    ::setenv("QY_REGISTRY", registry_.c_str(), 1);
    EXPECT_EQ(refused.exit, 1);
    EXPECT_EQ(refused.err, "qy-config: the registry file " + folder +
                               " is a folder; name a file (QY_REGISTRY) or remove the folder\n");
}

// A configuration database no one may write: listings work, and each command that writes says the file
// is read-only and leaves it as it was.
TEST_F(QyConfigTool, AReadOnlyDatabaseIsListedAndWritesSayItIsReadOnly) {
    // The rows must be stored while the database can still be written.
    ASSERT_EQ(Config({"CfgTest", "register-device", "--set", "Device Name=PLC1"}).exit, 0);
    ASSERT_EQ(Config({"CfgTest", "register-item", "PLC1", "--set", "Item Name=Tank"}).exit, 0);
    const fs::path database = work_ / "config.moxl";
    const auto writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Takes away the write bits alone; the read bits stay, so the listings can still open the
    // file.
    fs::permissions(database, writeBits, fs::perm_options::remove);
    // The commands with the output expected of them. No resource was registered, and an empty
    // listing still exits 0.
    const std::pair<std::vector<std::string>, std::string> lists[] = {
        {{"devices"}, "PLC1\n"},
        {{"items", "PLC1"}, "Tank\t40001\tVT_UI2\t1\t0\t1000\n"},
        {{"resources"}, ""},
    };
    for (const auto& [args, out] : lists) {
        std::vector<std::string> command{"CfgTest"};
        command.insert(command.end(), args.begin(), args.end());
        const Outcome run = Config(command);
        EXPECT_EQ(run.exit, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(run.out, out) << args[0];
    }
    // Opens the dialog of a stored device but writes nothing, so it must work on a read-only
    // database too.
    const Outcome controls = Config({"CfgTest", "controls", "edit-device", "PLC1"});
    EXPECT_EQ(controls.exit, 0) << controls.err;
    EXPECT_NE(controls.out.find("\"PLC1\""), std::string::npos) << controls.out;
    // Commands with a dialog and commands without one: both must be stopped before they write,
    // with a message that names the command.
    const std::vector<std::string> writes[] = {
        {"register-device", "--set", "Device Name=PLC2"},
        {"edit-device", "PLC1", "--set", "Device Name=PLC3"},
        {"unregister-device", "PLC1"},
        {"unregister-item", "PLC1", "Tank"},
        {"duplicate-item", "PLC1", "Tank", "2"},
    };
    for (const auto& args : writes) {
        std::vector<std::string> command{"CfgTest"};
        command.insert(command.end(), args.begin(), args.end());
        const Outcome run = Config(command);
        EXPECT_EQ(run.exit, 1) << args[0];
        EXPECT_EQ(run.err, "qy-config: the configuration database " + database.string() + " is read-only: " + args[0] +
                               " would write to it\n");
        EXPECT_EQ(run.out, "") << args[0];
    }
    // Write access for the owner is enough for the runs that follow. The rows must be the ones
    // stored before the bits were removed.
    fs::permissions(database, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Config({"CfgTest", "devices"}).out, "PLC1\n");
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out, "Tank\t40001\tVT_UI2\t1\t0\t1000\n");
}

// A device's items go with it: a device registered later under the name starts with none.
TEST_F(QyConfigTool, UnregisteringADeviceRemovesItsItems) {
    // Both devices get an item of the same name, so a removal that went by the item's name alone
    // would show up in PLC2.
    for (const char* device : {"PLC1", "PLC2"}) {
        ASSERT_EQ(Config({"CfgTest", "register-device", "--set", std::string("Device Name=") + device}).exit, 0);
        ASSERT_EQ(Config({"CfgTest", "register-item", device, "--set", "Item Name=Tank"}).exit, 0);
    }
    // Gives PLC1 three items, so removing just one row would not pass.
    ASSERT_EQ(Config({"CfgTest", "duplicate-item", "PLC1", "Tank", "2"}).exit, 0);
    const Outcome run = Config({"CfgTest", "unregister-device", "PLC1"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Config({"CfgTest", "devices"}).out, "PLC2\n");
    EXPECT_EQ(Config({"CfgTest", "items", "PLC2"}).out, "Tank\t40001\tVT_UI2\t1\t0\t1000\n");
    // Items are listed by the device's name, so a row left behind would come back to light under
    // the new PLC1.
    ASSERT_EQ(Config({"CfgTest", "register-device", "--set", "Device Name=PLC1"}).exit, 0);
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out, "");
}

// Exit code 1 stands for a command that was understood and failed, 2 for a command line that is
// refused. A duplicate count of 0 belongs to the first kind.
TEST_F(QyConfigTool, FailuresAreNamedAndExitNonZero) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string says;
    };
    // The second word labels the messages, so a case needs at least two. No PLC1 exists in this
    // test, yet the duplicate case complains of its count: that is checked before the item is
    // looked up.
    const Case cases[] = {
        {{"Nobody", "devices"}, 1, "server \"Nobody\" is not registered"},
        {{"CfgTest", "edit-device", "Missing", "--ok"}, 1, "edit-device answered 3"},
        {{"CfgTest", "unregister-device", "Missing"}, 1, "unregister-device answered 32800"},
        {{"CfgTest", "duplicate-item", "PLC1", "Tank", "0"}, 1, "the count must be 1 or more"},
        {{"CfgTest", "devices", "--db", (work_ / "none.moxl").string()}, 1, "cannot connect"},
        {{"CfgTest", "frobnicate"}, 2, "unknown command"},
        {{"CfgTest", "devices", "--ok"}, 2, "go with the commands that open a dialog"},
        {{"CfgTest", "register-device", "--set", "Device Name"}, 2, "--set wants CONTROL=value"},
        {{"CfgTest", "register-device", "--ok", "--cancel"}, 2, "not both"},
    };
    for (const Case& c : cases) {
        const Outcome run = Config(c.args);
        EXPECT_EQ(run.exit, c.exit) << c.args[1] << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args[1] << ": " << run.err;
    }
}

TEST_F(QyConfigTool, ALibraryWithoutTheEntryPointsOrADatabaseIsRefusedClearly) {
    // The registry calls of this process must be pointed at the test's file before the first of
    // them.
    qy::UseRegistryFile(registry_);
    const std::string key = std::string(QY_VEXA_SERVERS_KEY) + "\\NotConfig";
    // A library that can be loaded but is no configuration library, so the run gets as far as
    // looking up its entry points.
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, key, "Configuration", QY_TEST_MOXL_LIBRARY), 0);
    Outcome run = Config({"NotConfig", "devices"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("has no entry point RegisterServer"), std::string::npos) << run.err;

    // CfgTest is properly registered, so this run gets past the library and fails at the database,
    // which no --db names.
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", "Active MOXL", ""), 0);
    run = Config({"CfgTest", "devices"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("no configuration database is set"), std::string::npos) << run.err;
}

// A server's key can hold "Launch" for the device server beside "Configuration" for its
// configuration library. Unregistering the configuration library must take away its own value and
// leave the other.
TEST_F(QyConfigTool, UnregisteringALibraryKeepsTheKeyOfARegisteredDeviceServer) {
    qy::UseRegistryFile(registry_);
    const std::string key = std::string(QY_VEXA_SERVERS_KEY) + "\\CfgTestTwo";
    // This path is just read back as text at the end. CfgTest gets no such value, so the two
    // unregister runs cover a key with it and one without.
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, key, "Launch", "/lib/libcfgtesttwo.so"), 0);
    ASSERT_EQ(Config({"unregister", QY_TEST_CONFIG_LIBRARY}).exit, 0);
    ASSERT_EQ(Config({"unregister", QY_TEST_CONFIG_LIBRARY_TWO}).exit, 0);
    EXPECT_EQ(Registered("CfgTest", "Configuration"), "");
    EXPECT_EQ(Registered("CfgTestTwo", "Configuration"), "");
    EXPECT_EQ(Registered("CfgTestTwo", "Launch"), "/lib/libcfgtesttwo.so");
    const Outcome run = Config({"CfgTest", "devices"});
    EXPECT_NE(run.err.find("is not registered"), std::string::npos) << run.err;
}

// Both test libraries loaded into this process, connected to one database: each keeps its own state, and
// one disconnecting does not close the database under the other.
TEST_F(QyConfigTool, TwoLibrariesInOneProcessShareTheDatabaseWithoutClosingItUnderEachOther) {
    qy::UseRegistryFile(registry_);
    // Paired with OleUninitialize after the inner block, so both libraries are unloaded before COM
    // is shut down.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    const std::string database = (work_ / "config.moxl").string();
    {
        // Holds one loaded library and its entry points. The checks in the constructor are EXPECT
        // ones because the ASSERT macros return from the function, which a constructor does not
        // allow.
        struct Library {
            explicit Library(const char* path) : module(LoadLibrary(path)) {
                EXPECT_NE(module, nullptr) << path;
                registerServer = reinterpret_cast<PFNCFG_RegisterServer>(GetProcAddress(module, "RegisterServer"));
                getDeviceList = reinterpret_cast<PFNCFG_GetDeviceList>(GetProcAddress(module, "GetDeviceList"));
                uninitialize = reinterpret_cast<PFNCFG_Uninitialize>(GetProcAddress(module, "Uninitialize"));
            }
            ~Library() { FreeLibrary(module); }
            // Used to ask whether the library is connected: the test expects 0 when it is and 1
            // when it is not. The rows themselves are thrown away.
            DWORD Devices() {
                VARIANT rows;
                // VariantClear looks at the variant's type, so it must be set even when the call
                // fails and fills in nothing.
                VariantInit(&rows);
                const DWORD result = getDeviceList(&rows);
                VariantClear(&rows);
                return result;
            }
            // The function pointers below point into this module and are valid until the
            // destructor frees it.
            HMODULE module;
            PFNCFG_RegisterServer registerServer = nullptr;
            PFNCFG_GetDeviceList getDeviceList = nullptr;
            PFNCFG_Uninitialize uninitialize = nullptr;
        };
        Library one(QY_TEST_CONFIG_LIBRARY);
        Library two(QY_TEST_CONFIG_LIBRARY_TWO);
        ASSERT_NE(one.registerServer, nullptr);
        ASSERT_NE(two.registerServer, nullptr);
        // Nothing is connected yet, so this gives the answer of an unconnected library that the
        // later checks compare with.
        EXPECT_EQ(one.Devices(), 1u);
        ASSERT_EQ(one.registerServer(database.c_str()), 0u);
        EXPECT_EQ(two.Devices(), 1u) << "the second library is not connected by the first one's RegisterServer";
        ASSERT_EQ(two.registerServer(database.c_str()), 0u);
        // The first library goes while the second is still connected: the first must answer 1
        // again and the second still 0.
        EXPECT_EQ(one.uninitialize(), 0u);
        EXPECT_EQ(one.Devices(), 1u);
        EXPECT_EQ(two.Devices(), 0u) << "the database stays open for the library still connected";
        EXPECT_EQ(two.uninitialize(), 0u);
    }
    OleUninitialize();
}

}  // namespace
