// The configuration-utility stand-in as a person runs it: a registry file and a configuration database of
// its own, the test configuration libraries registered through their own entry points, their dialogs filled
// in from the command line (no display, so no window), and each run's output, errors and exit code captured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

class QyConfigTool : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("qy-config-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        registry_ = (work_ / "registry.reg").string();
        ::setenv("QY_REGISTRY", registry_.c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {(work_ / "config.moxl").string()}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_QY_CONFIG, {"register", QY_TEST_CONFIG_LIBRARY}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_QY_CONFIG, {"register", QY_TEST_CONFIG_LIBRARY_TWO}).exit, 0);
    }
    void TearDown() override { fs::remove_all(work_); }

    Outcome Exec(const std::string& program, const std::vector<std::string>& args) {
        return qy::test::RunProgram(program, args, work_);
    }
    Outcome Config(const std::vector<std::string>& args) { return Exec(QY_TEST_QY_CONFIG, args); }
    std::string Registered(const std::string& server, const char* value) {
        qy::UseRegistryFile(registry_);
        std::string text;
        qy::RegGetString(HKEY_LOCAL_MACHINE, std::string(QY_VEXA_SERVERS_KEY) + "\\" + server, value, text);
        return text;
    }

    fs::path work_;
    std::string registry_;
};

// Controls are named by their label or their number.
TEST_F(QyConfigTool, ConfiguresAServerThroughItsRegisteredLibrarysDialogs) {
    EXPECT_EQ(Registered("CfgTest", "Configuration"), QY_TEST_CONFIG_LIBRARY);

    EXPECT_EQ(Config({"CfgTest", "register-resource", "--set", "Comm Name=Line1", "--set", "1101=COM2", "--ok"}).out,
              "Line1\n");
    EXPECT_EQ(Config({"CfgTest", "resources"}).out, "Line1\n");
    EXPECT_EQ(Config({"CfgTest", "register-device", "--set", "Device Name=PLC1", "--set", "Comm Resource=line1"}).out,
              "PLC1\n");
    EXPECT_EQ(Config({"CfgTest", "register-item", "PLC1", "--set", "Item Name=Tank", "--set", "Address=40010", "--set",
                      "Data Type=VT_R4", "--set", "1303=2", "--set", "On Data Change=yes", "--set", "Rate (msec)=250",
                      "--ok"})
                  .out,
              "PLC1\tTank\t40010\tVT_R4\t2\t1\t250\n");
    EXPECT_EQ(Config({"CfgTest", "duplicate-item", "PLC1", "Tank", "2"}).exit, 0);
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out,
              "Tank\t40010\tVT_R4\t2\t1\t250\nTank1\t40010\tVT_R4\t2\t1\t250\nTank2\t40010\tVT_R4\t2\t1\t250\n");
    EXPECT_EQ(Config({"CfgTest", "register-device", "--set", "1200=Spare", "--ok"}).out, "Spare\n");
    EXPECT_EQ(Config({"CfgTest", "edit-device", "Spare", "--set", "Device Name=Press", "--ok"}).out, "Press\n");
    EXPECT_EQ(Config({"CfgTest", "devices"}).out, "PLC1\nPress\n");
    EXPECT_EQ(Config({"CfgTestTwo", "devices"}).out, "") << "each library lists its own server's rows";
    // The dialog opens on the stored item: what is not set keeps its stored value.
    EXPECT_EQ(Config({"CfgTest", "edit-item", "PLC1", "Tank1", "--set", "Address=40020", "--set", "Data Type=VT_I2",
                      "--set", "Rate (msec)=500"})
                  .out,
              "PLC1\tTank1\t40020\tVT_I2\t2\t1\t500\n");
    EXPECT_EQ(Config({"CfgTest", "unregister-item", "PLC1", "Tank2"}).exit, 0);
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out,
              "Tank\t40010\tVT_R4\t2\t1\t250\nTank1\t40020\tVT_I2\t2\t1\t500\n");
    EXPECT_EQ(Config({"CfgTest", "procedures"}).out, "0x5FFBC\n");
}

// A dialog that refuses a value, is cancelled or cannot be filled in writes nothing and says why.
TEST_F(QyConfigTool, ADialogThatIsNotEndedWithOkWritesNothingAndExitsNonZero) {
    ASSERT_EQ(Config({"CfgTest", "register-device", "--set", "Device Name=PLC1"}).exit, 0);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"register-item", "PLC1", "--set", "Item Name=Tank", "--set", "Count=0", "--ok"},
         "Enter a whole number from 1 to 2048."},
        {{"register-item", "PLC1", "--set", "Item Name=", "--ok"}, "You must enter a name!"},
        {{"register-item", "PLC1", "--set", "Item Name=Tank", "--cancel"}, "register-item answered 5: cancelled"},
        {{"register-device", "--set", "Device Name=PLC2", "--set", "Comm Resource=Nowhere"}, "could not be filled in"},
        {{"register-device", "--set", "Colour=red"}, "no control labelled \"Colour\""},
        {{"edit-device", "PLC1", "--set", "Device Name=PLC3", "--cancel"}, "edit-device answered 5"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"CfgTest"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Config(args);
        EXPECT_EQ(run.exit, 1) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args[0];
    }
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out, "");
    EXPECT_EQ(Config({"CfgTest", "devices"}).out, "PLC1\n");
}

TEST_F(QyConfigTool, FailuresAreNamedAndExitNonZero) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string says;
    };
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
    qy::UseRegistryFile(registry_);
    const std::string key = std::string(QY_VEXA_SERVERS_KEY) + "\\NotConfig";
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, key, "Configuration", QY_TEST_MOXL_LIBRARY), 0);
    Outcome run = Config({"NotConfig", "devices"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("has no entry point RegisterServer"), std::string::npos) << run.err;

    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", "Active MOXL", ""), 0);
    run = Config({"CfgTest", "devices"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("no configuration database is set"), std::string::npos) << run.err;
}

TEST_F(QyConfigTool, UnregisteringALibraryKeepsTheKeyOfARegisteredDeviceServer) {
    qy::UseRegistryFile(registry_);
    const std::string key = std::string(QY_VEXA_SERVERS_KEY) + "\\CfgTestTwo";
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
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    const std::string database = (work_ / "config.moxl").string();
    {
        struct Library {
            explicit Library(const char* path) : module(LoadLibrary(path)) {
                EXPECT_NE(module, nullptr) << path;
                registerServer = reinterpret_cast<PFNCFG_RegisterServer>(GetProcAddress(module, "RegisterServer"));
                getDeviceList = reinterpret_cast<PFNCFG_GetDeviceList>(GetProcAddress(module, "GetDeviceList"));
                uninitialize = reinterpret_cast<PFNCFG_Uninitialize>(GetProcAddress(module, "Uninitialize"));
            }
            ~Library() { FreeLibrary(module); }
            DWORD Devices() {
                VARIANT rows;
                VariantInit(&rows);
                const DWORD result = getDeviceList(&rows);
                VariantClear(&rows);
                return result;
            }
            HMODULE module;
            PFNCFG_RegisterServer registerServer = nullptr;
            PFNCFG_GetDeviceList getDeviceList = nullptr;
            PFNCFG_Uninitialize uninitialize = nullptr;
        };
        Library one(QY_TEST_CONFIG_LIBRARY);
        Library two(QY_TEST_CONFIG_LIBRARY_TWO);
        ASSERT_NE(one.registerServer, nullptr);
        ASSERT_NE(two.registerServer, nullptr);
        EXPECT_EQ(one.Devices(), 1u);
        ASSERT_EQ(one.registerServer(database.c_str()), 0u);
        EXPECT_EQ(two.Devices(), 1u) << "the second library is not connected by the first one's RegisterServer";
        ASSERT_EQ(two.registerServer(database.c_str()), 0u);
        EXPECT_EQ(one.uninitialize(), 0u);
        EXPECT_EQ(one.Devices(), 1u);
        EXPECT_EQ(two.Devices(), 0u) << "the database stays open for the library still connected";
        EXPECT_EQ(two.uninitialize(), 0u);
    }
    OleUninitialize();
}

}  // namespace
