// The host program, as a person runs it: the Modbus server registered in a registry file, a configuration
// database naming a pymodbus RTU server's line, and `vexa-host Rudlow read ...` printing the registers.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/registry.h"
#include "servers/serial/rudlow/tests/child_programs.h"
#include "tests/serverhost/rudlow_host.h"
#include "tests/serialkit/pty_relay.h"

namespace qy::rudlow::test {
namespace {

class HostProgramTest : public RudlowHostTest {
protected:
    // The registry has to be a file because the host program is another process and cannot see an
    // in-memory one. The base SetUp calls this before it registers the library, so the
    // registration lands in that file.
    void UseRegistry() override {
        registry_ = dir_.File("registry.reg");
        UseRegistryFile(registry_);
    }
    void TearDown() override {
        RudlowHostTest::TearDown();
        // Restored last, so that later tests in this process do not go on using a file from this
        // test's directory.
        UseInMemoryRegistry();
    }

    ProgramResult Host(const std::vector<std::string>& args) {
        std::vector<std::string> argv{QY_VEXA_HOST};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, {"QY_REGISTRY=" + registry_});
    }

    std::string registry_;
    serialkit::PtyRelay relay;
    // Declared after relay because it needs the relay's peer path, and therefore also destroyed
    // before it.
    PythonPeer server{QY_PYMODBUS_SLAVE, {relay.PeerPath(), "5"}};
};

TEST_F(HostProgramTest, ReadsAHoldingRegisterFromThePymodbusServer) {
    ASSERT_TRUE(server.WaitReady()) << server.Output();
    // Configure rather than Start: this process only writes the database, and the host program
    // loads the server.
    Configure({{"COM2", relay.OursPath(), 1000}}, {{"PLC", "5", "COM2", SettingsText(2, 1, 1000)}},
              {{"PLC", "Level", "4:1", "VT_UI2", 1}});

    const ProgramResult tag = Host({"Rudlow", "read", "PLC", "Level"});
    EXPECT_EQ(tag.exitCode, 0) << tag.output;
    // 43981 is 0xABCD and the 4660 below is 0x1234; with their bytes swapped they would print as
    // 52651 and 13330.
    EXPECT_NE(tag.output.find("  PLC  Level  43981  "), std::string::npos) << tag.output;

    // This time the item's address stands in place of a tag, and no Items row was written for it.
    const ProgramResult item = Host({"Rudlow", "read", "PLC", "4:0"});
    EXPECT_EQ(item.exitCode, 0) << item.output;
    EXPECT_NE(item.output.find("  PLC  4:0  4660  "), std::string::npos) << item.output;

    const ProgramResult missing = Host({"Rudlow", "read", "PLC", "4:40"});
    EXPECT_EQ(missing.exitCode, 2) << missing.output;
}

}  // namespace
}  // namespace qy::rudlow::test
