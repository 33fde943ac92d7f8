// The host program, as a person runs it: the server registered in a registry file, a configuration
// database with a PLC-5 on driver AB_ETH-1, the dtl32.dll stand-in's network from a description file
// ($QY_DTL32_NETWORK), and `vexa-host "Allen-Bradley (RSLinx)" ...` writing and reading an item.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/serverhost/host_program_test.h"
#include "tests/serverhost/wenlow_host.h"

namespace qy::wenlow::test {
namespace {

using qy::test::ProgramResult;

class HostProgramTest : public qy::test::HostProgramTest<WenlowHostTest> {
protected:
    ProgramResult HostOnNetwork(const std::vector<std::string>& args) {
        const std::string network = dir_.File("network.txt");
        std::ofstream(network) << "driver AB_ETH-1\nstation 0 12 PLC5\nfile 0 12 N 7 100\nlatency 100\n";
        std::vector<std::string> command{"QY_DTL32_NETWORK=" + network, QY_VEXA_HOST};
        command.insert(command.end(), args.begin(), args.end());
        return Run("env", command);
    }
};

TEST_F(HostProgramTest, WritesAndReadsAnItem) {
    ASSERT_NO_FATAL_FAILURE(Configure({}, {Plc5()}, {{"PLC5", "Level", "N7:5", "VT_I2"}}));
    const ProgramResult run = HostOnNetwork({kServer, "write", "PLC5", "N7:5", "4242", "--type", "VT_I2", ";",  //
                                             "read", "PLC5", "Level"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("4242"), std::string::npos) << run.output;

    const ProgramResult refused = HostOnNetwork({kServer, "read", "PLC5", "N7:500", "--type", "VT_I2"});
    EXPECT_NE(refused.exitCode, 0) << refused.output;
}

}  // namespace
}  // namespace qy::wenlow::test
