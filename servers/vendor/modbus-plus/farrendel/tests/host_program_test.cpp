// The host program as a person runs it: the Modbus Plus server registered in a registry file, a slave
// behind the netlib.dll stand-in the program loads (found on PATH), and one `vexa-host` session that writes,
// reads and advises a holding register of the slave.
#include <gtest/gtest.h>

#include <string>

#include "servers/vendor/modbus-plus/farrendel/tests/farrendel_host.h"
#include "tests/serverhost/host_program_test.h"

namespace qy::farrendel::test {
namespace {

using HostProgram = qy::test::HostProgramTest<FarrendelHostTest>;

TEST_F(HostProgram, VexaHostWritesReadsAndAdvisesASlave) {
    Configure({Adapter("MBP0", 0)}, {{"PLC", "DM.12", "MBP0", Settings(2, 2, 1000, 1000)}},
              {{"PLC", "Level", "4:10", "VT_UI2", 1}});
    const qy::test::ProgramResult session =
        Host({kServer, "write", "PLC", "Level", "4660", ";", "read", "PLC", "Level", ";", "read", "PLC", "4:11", ";",
              "advise", "PLC", "Level", "--rate", "10", "--updates", "2"});
    EXPECT_EQ(session.exitCode, 0) << session.output;
    EXPECT_NE(session.output.find("wrote 4660 to PLC  Level  status 0 "), std::string::npos) << session.output;
    // The read, then the advise's two updates, each with the value the write left in the slave.
    std::size_t values = 0;
    for (std::size_t at = 0; (at = session.output.find("  PLC  Level  4660  status 0 ", at)) != std::string::npos; ++at) {
        ++values;
    }
    EXPECT_EQ(values, 3u) << session.output;
    EXPECT_NE(session.output.find("  PLC  4:11  0  "), std::string::npos) << session.output;

    const qy::test::ProgramResult refused = Host({kServer, "read", "PLC", "4:65535", "--count", "2"});
    EXPECT_NE(refused.exitCode, 0) << refused.output;
}

}  // namespace
}  // namespace qy::farrendel::test
