// The README's "Read a Modbus slave", run line by line as a person would type them (the port replaced by a
// pseudo-terminal with a pymodbus RTU slave on its far end, the install replaced by registering the built
// Modbus server), then the host's multi-element items, advises and device errors against the same slave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/moxl/tests/temp_dir.h"
#include "servers/serial/rudlow/tests/child_programs.h"
#include "tests/readme_walkthrough.h"
#include "tests/serialkit/pty_relay.h"

namespace qy::host::test {
namespace {

using rudlow::test::ProgramResult;
using rudlow::test::PythonPeer;
using rudlow::test::RunProgram;

constexpr const char* kReadmePort = "/dev/ttyUSB0";
constexpr const char* kWalkthroughMarker = "<!-- Run line by line by tools/vexa-host/tests/modbus_walkthrough_test.cpp";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> ReadmeCommands() { return qy::test::ReadmeCommands(QY_TEST_README, kWalkthroughMarker); }

using qy::test::Replaced;

class ModbusWalkthrough : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        relay_ = new serialkit::PtyRelay();
        slave_ = new PythonPeer(QY_PYMODBUS_SLAVE, {relay_->PeerPath(), "1"});
        home_ = new moxl::testing::TempDir();
        ASSERT_TRUE(slave_->WaitReady()) << slave_->Output();
        std::filesystem::create_directories(home_->File(".config/qy-servers"));
        // What ./dev install does for the Modbus server.
        const ProgramResult registered = Shell(std::string(QY_TEST_BIN_DIR) + "/vexa-host register " + QY_TEST_RUDLOW);
        ASSERT_EQ(registered.exitCode, 0) << registered.output;
        for (const std::string& command : ReadmeCommands()) {
            walkthrough_.push_back({command, Shell(Replaced(command, kReadmePort, relay_->OursPath()))});
        }
    }
    static void TearDownTestSuite() {
        delete slave_;
        delete relay_;
        delete home_;
    }

    // One command line through the shell, as typed, with the programs on the PATH and a home of its own
    // (env replaces the variables the test's own environment has); its standard output and error together.
    static ProgramResult Shell(const std::string& line) {
        const std::string home = home_->path();
        return RunProgram({"/usr/bin/env", "HOME=" + home,
                           "PATH=" + std::string(QY_TEST_BIN_DIR) + ":" + std::getenv("PATH"),
                           "QY_REGISTRY=" + home + "/.config/qy-servers/registry.reg",
                           "QY_WINDIR=" + home + "/.config/qy-servers", "/bin/sh", "-c", line + " 2>&1"},
                          {});
    }

    static serialkit::PtyRelay* relay_;
    static PythonPeer* slave_;
    static moxl::testing::TempDir* home_;
    static std::vector<std::pair<std::string, ProgramResult>> walkthrough_;
};

serialkit::PtyRelay* ModbusWalkthrough::relay_ = nullptr;
PythonPeer* ModbusWalkthrough::slave_ = nullptr;
moxl::testing::TempDir* ModbusWalkthrough::home_ = nullptr;
std::vector<std::pair<std::string, ProgramResult>> ModbusWalkthrough::walkthrough_;

TEST_F(ModbusWalkthrough, TheReadmeCommandsReadTheSlave) {
    ASSERT_GE(walkthrough_.size(), 6u) << "the README's walk-through block was not found";
    for (const auto& [command, result] : walkthrough_) {
        EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.output;
    }
    const std::string& list = walkthrough_[walkthrough_.size() - 3].second.output;
    EXPECT_TRUE(Has(list, "device PLC  address \"1\"\n  Level  4:1  VT_UI2  read/write\n")) << list;
    const std::string& tag = walkthrough_[walkthrough_.size() - 2].second.output;
    EXPECT_TRUE(Has(tag, "  PLC  Level  43981  status 0 ")) << tag;  // 0xABCD
    const std::string& pair = walkthrough_.back().second.output;
    EXPECT_TRUE(Has(pair, "  PLC  4:0  4660,43981  status 0 ")) << pair;
}

TEST_F(ModbusWalkthrough, WritesAndReadsSeveralElements) {
    const ProgramResult run = Shell("vexa-host Rudlow write PLC 4:10 7,-1,300 --count 3 --type VT_I2 ';' "
                                    "read PLC 4:10 --count 3 --type VT_UI2 ';' read PLC 4:10 --count 3");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "wrote 7,-1,300 to PLC  4:10  status 0")) << run.output;
    EXPECT_TRUE(Has(run.output, "  PLC  4:10  7,65535,300  status 0")) << run.output;

    const ProgramResult wide = Shell("vexa-host Rudlow read PLC 4:0 --type VT_UI4");
    ASSERT_EQ(wide.exitCode, 0) << wide.output;
    // Two registers in one value, 0x1234 and 0xABCD, in the server's word order.
    EXPECT_TRUE(Has(wide.output, "  PLC  4:0  2882343476  status 0") || Has(wide.output, "  PLC  4:0  305441741  status 0"))
        << wide.output;

    const ProgramResult shortList = Shell("vexa-host Rudlow write PLC 4:10 1,2 --count 3");
    EXPECT_EQ(shortList.exitCode, 1);
    EXPECT_TRUE(Has(shortList.output, "the item has 3 element(s) and \"1,2\" gives 2")) << shortList.output;
}

TEST_F(ModbusWalkthrough, AnAdviseWithoutOneGoodUpdateFails) {
    // The slave has 32 holding registers: every scan of offset 40 is refused.
    const ProgramResult run = Shell("vexa-host Rudlow advise PLC 4:40 --rate 20 --updates 2 --on-change");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(Has(run.output, "no update of PLC succeeded")) << run.output;

    const ProgramResult good = Shell("vexa-host Rudlow advise PLC Level --rate 20 --updates 2");
    EXPECT_EQ(good.exitCode, 0) << good.output;
}

TEST_F(ModbusWalkthrough, NamesAnUnknownDeviceAndOneThatDidNotLoad) {
    const ProgramResult unknown = Shell("vexa-host Rudlow read Tank Level");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(Has(unknown.output, "\"Rudlow\" has no device \"Tank\" (its devices: PLC)")) << unknown.output;

    // A device on a port that cannot be opened is still listed, with the status its load failed with.
    ASSERT_EQ(Shell("moxl-create resource add Rudlow COM9 --settings "
                    "'Port=/nonexistent/tty;BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=1000'")
                  .exitCode,
              0);
    ASSERT_EQ(Shell("moxl-create device add Rudlow Broken --resource COM9 --address 2").exitCode, 0);
    ASSERT_EQ(Shell("moxl-create item add Rudlow Broken Level --address 4:1 --type VT_UI2").exitCode, 0);
    const ProgramResult list = Shell("vexa-host Rudlow list");
    const ProgramResult read = Shell("vexa-host Rudlow read Broken Level");
    const ProgramResult raw = Shell("vexa-host Rudlow read Broken 4:1");
    ASSERT_EQ(Shell("moxl-create device remove Rudlow Broken").exitCode, 0);
    ASSERT_EQ(Shell("moxl-create resource remove Rudlow COM9").exitCode, 0);

    EXPECT_EQ(list.exitCode, 2) << list.output;
    EXPECT_TRUE(Has(list.output, "device Broken  address \"\"  not loaded: status 32830 ")) << list.output;
    EXPECT_TRUE(Has(list.output, "  Level  4:1  VT_UI2  read/write")) << list.output;  // PLC still listed
    for (const ProgramResult& failed : {read, raw}) {
        EXPECT_EQ(failed.exitCode, 2) << failed.output;
        EXPECT_TRUE(Has(failed.output, "device \"Broken\" of \"Rudlow\" did not load: status 32830 ")) << failed.output;
    }
}

}  // namespace
}  // namespace qy::host::test
