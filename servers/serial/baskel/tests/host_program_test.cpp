// The host program, as a person runs it: the Host Link server registered in a registry file, a
// configuration database naming the controller simulator's line, and `vexa-host "Baskel Host Link" ...`
// listing, reading, writing and advising its points.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/serverhost/baskel_host.h"
#include "servers/serial/baskel/tests/hostlink_simulator.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/host_program_test.h"

namespace qy::baskel::test {
namespace {

using baskel_test::SimController;

using qy::test::ProgramResult;

// The order of the members matters: the simulator works on the master end of the pty, so the pty
// must be built first, and it is destroyed only after the simulator has stopped.
class HostProgramTest : public qy::test::HostProgramTest<BaskelHostTest> {
protected:
    serialkit::PtyPair pty;
    baskel_test::HostLinkSimulator sim{pty.master()};
};

TEST_F(HostProgramTest, ListsReadsWritesAndAdvises) {
    sim.Add(3);
    // The simulator sends this word as hexadecimal "0234", so finding 564 in the program's output
    // shows that the value was decoded and not just passed through.
    sim.Edit(3, [](SimController& c) { c.Area("DM")[100] = 564; });
    // The station "3" must match the unit added above, because the simulator stays silent for
    // units it does not know.
    Configure({{"COM2", pty.slavePath(), 500}},
              {{"PLC", "3", "COM2", Settings(25), DeviceDef::Form::Text, {}, "C200H"}},
              {{"PLC", "Level", "DM:100", "VT_UI2"}});
    const std::string server = "Baskel Host Link";

    const ProgramResult list = Host({server, "list"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("Level"), std::string::npos) << list.output;

    const ProgramResult tag = Host({server, "read", "PLC", "Level"});
    EXPECT_EQ(tag.exitCode, 0) << tag.output;
    EXPECT_NE(tag.output.find("564"), std::string::npos) << tag.output;

    const ProgramResult write = Host({server, "write", "PLC", "HR:7", "42"});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    // Looks into the controller's memory, so the write is proved by its effect and not only by the
    // exit code.
    sim.Edit(3, [](SimController& c) { EXPECT_EQ(c.Area("HR")[7], 42u); });

    const ProgramResult advise = Host({server, "advise", "PLC", "DM:100", "--rate", "50", "--updates", "2"});
    EXPECT_EQ(advise.exitCode, 0) << advise.output;
    EXPECT_NE(advise.output.find("564"), std::string::npos) << advise.output;

    // PV values travel as four decimal digits, so 10000 is refused although it fits in 16 bits.
    const ProgramResult refused = Host({server, "write", "PLC", "PV:1", "10000"});
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("The data entered is not in the correct range."), std::string::npos)
        << refused.output;
}

}  // namespace
}  // namespace qy::baskel::test
