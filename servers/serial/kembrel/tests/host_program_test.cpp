// The host program, as a person runs it: the Mitsubishi server registered in a registry file, a
// configuration database naming the controller simulator's line, and `vexa-host Kembrel ...` listing,
// reading, writing and advising its items.
#include <gtest/gtest.h>

#include <string>

#include "tests/serverhost/kembrel_host.h"
#include "servers/serial/kembrel/tests/mitsubishi_simulator.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/host_program_test.h"

namespace kembrel_test {
namespace {

using qy::test::ProgramResult;

class HostProgramTest : public qy::test::HostProgramTest<KembrelHostTest> {
protected:
    // Declared before the controller, whose initializer takes the master end; destruction runs in
    // reverse, so the simulator goes before the line it serves on.
    serialkit::PtyPair pty;
    MitsubishiSimulator controller{pty.master()};
};

TEST_F(HostProgramTest, ListsReadsWritesAndAdvises) {
    controller.Set("D", 100, 564);
    // 017 is an octal literal, 15, the number the simulator also gets from the digits of "X0017".
    controller.Set("X", 017, 1);
    Configure({{"COM2", pty.slavePath(), 500}},
              {Device("PLC", "Station=00;PC=FF;Wait=0;Batch=1", "FX Series", "COM2")},
              {{"PLC", "Level", "11:D0100", "VT_UI2"}});
    const std::string server = "Kembrel";

    const ProgramResult list = Host({server, "list"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("Level"), std::string::npos) << list.output;

    const ProgramResult tag = Host({server, "read", "PLC", "Level"});
    EXPECT_EQ(tag.exitCode, 0) << tag.output;
    EXPECT_NE(tag.output.find("564"), std::string::npos) << tag.output;

    // Writes by item address instead of a configured tag. Decimal 4660 is 0x1234, and the value is
    // checked in the controller's memory, not in the program's output.
    const ProgramResult write = Host({server, "write", "PLC", "11:D0007", "4660"});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    EXPECT_EQ(controller.Get("D", 7), 4660u);

    const ProgramResult advise =
        Host({server, "advise", "PLC", "11:D0100", "0:X0017", "--rate", "50", "--updates", "2"});
    EXPECT_EQ(advise.exitCode, 0) << advise.output;
    EXPECT_NE(advise.output.find("564"), std::string::npos) << advise.output;

    // The bit holds 1 and the write carries 0, so a write that reached the controller would show
    // in Get. The exit code alone would not prove that memory stayed untouched.
    const ProgramResult refused = Host({server, "write", "PLC", "0:X0017", "0"});
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_EQ(controller.Get("X", 017), 1u);
}

}  // namespace
}  // namespace kembrel_test
