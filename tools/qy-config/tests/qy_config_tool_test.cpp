// The configuration-utility stand-in as a person runs it: a registry file and a configuration database of
// its own, the test configuration libraries registered through their own entry points, and each run's
// output, errors and exit code captured.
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
        ::unsetenv("QY_TEST_DIALOG");
        ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {(work_ / "config.moxl").string()}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_QY_CONFIG, {"register", QY_TEST_CONFIG_LIBRARY}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_QY_CONFIG, {"register", QY_TEST_CONFIG_LIBRARY_TWO}).exit, 0);
    }
    void TearDown() override { fs::remove_all(work_); }

    Outcome Exec(const std::string& program, const std::vector<std::string>& args) {
        return qy::test::RunProgram(program, args, work_);
    }
    // qy-config with the test dialog scripted as given.
    Outcome Config(std::vector<std::string> args, const std::string& dialog = "") {
        ::setenv("QY_TEST_DIALOG", dialog.c_str(), 1);
        return Exec(QY_TEST_QY_CONFIG, args);
    }
    std::string Registered(const std::string& server, const char* value) {
        qy::UseRegistryFile(registry_);
        std::string text;
        qy::RegGetString(HKEY_LOCAL_MACHINE, std::string(QY_VEXA_SERVERS_KEY) + "\\" + server, value, text);
        return text;
    }

    fs::path work_;
    std::string registry_;
};

TEST_F(QyConfigTool, ConfiguresAServerThroughItsRegisteredLibrary) {
    EXPECT_EQ(Registered("CfgTest", "Configuration"), QY_TEST_CONFIG_LIBRARY);
    const std::string settings = "Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000";

    EXPECT_EQ(Config({"CfgTest", "register-resource"}, "name=Line1|settings=" + settings).out, "Line1\n");
    EXPECT_EQ(Config({"CfgTest", "resources"}).out, "Line1\n");
    EXPECT_EQ(Config({"CfgTest", "register-device"}, "name=PLC1|resource=Line1").out, "PLC1\n");
    EXPECT_EQ(Config({"CfgTest", "register-item", "PLC1"}, "name=Tank|address=40010|type=VT_R4|count=2|change=1|rate=250")
                  .out,
              "PLC1\tTank\t40010\tVT_R4\t2\t1\t250\n");
    EXPECT_EQ(Config({"CfgTest", "duplicate-item", "PLC1", "Tank", "2"}).exit, 0);
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out,
              "Tank\t40010\tVT_R4\t2\t1\t250\nTank1\t40010\tVT_R4\t2\t1\t250\nTank2\t40010\tVT_R4\t2\t1\t250\n");
    EXPECT_EQ(Config({"CfgTest", "register-device"}, "name=Spare|resource=Line1").out, "Spare\n");
    EXPECT_EQ(Config({"CfgTest", "edit-device", "Spare"}, "name=Press|resource=Line1").out, "Press\n");
    EXPECT_EQ(Config({"CfgTest", "devices"}).out, "PLC1\nPress\n");
    EXPECT_EQ(Config({"CfgTestTwo", "devices"}).out, "") << "each library lists its own server's rows";
    EXPECT_EQ(Config({"CfgTest", "edit-item", "PLC1", "Tank1"}, "address=40020|type=VT_I2|rate=500").out,
              "PLC1\tTank1\t40020\tVT_I2\t1\t0\t500\n");
    EXPECT_EQ(Config({"CfgTest", "unregister-item", "PLC1", "Tank2"}).exit, 0);
    EXPECT_EQ(Config({"CfgTest", "items", "PLC1"}).out,
              "Tank\t40010\tVT_R4\t2\t1\t250\nTank1\t40020\tVT_I2\t1\t0\t500\n");
    EXPECT_EQ(Config({"CfgTest", "procedures"}).out, "0x5FFBC\n");
}

TEST_F(QyConfigTool, FailuresAreNamedAndExitNonZero) {
    struct Case {
        std::vector<std::string> args;
        std::string dialog;
        int exit;
        std::string says;
    };
    const Case cases[] = {
        {{"Nobody", "devices"}, "", 1, "server \"Nobody\" is not registered"},
        {{"CfgTest", "edit-device", "Missing"}, "result=3", 1, "edit-device answered 3"},
        {{"CfgTest", "register-device"}, "result=5", 1, "cancelled"},
        {{"CfgTest", "unregister-device", "Missing"}, "", 1, "unregister-device answered 32800"},
        {{"CfgTest", "duplicate-item", "PLC1", "Tank", "0"}, "", 1, "the count must be 1 or more"},
        {{"CfgTest", "devices", "--db", (work_ / "none.moxl").string()}, "", 1, "cannot connect"},
        {{"CfgTest", "frobnicate"}, "", 2, "unknown command"},
        {{"CfgTest", "register-device"}, "throw=1", 1, "register-device answered 32800"},
    };
    for (const Case& c : cases) {
        const Outcome run = Config(c.args, c.dialog);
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
