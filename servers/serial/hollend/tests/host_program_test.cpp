// The host program, as a person runs it: the DirectNET server registered in a registry file, a
// configuration database naming the slave simulator's line, and `vexa-host Hollend ...` listing, reading,
// writing and advising its points.
#include <gtest/gtest.h>

#include <string>

#include "servers/serial/hollend/tests/directnet_simulator.h"
#include "tests/serverhost/hollend_host.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/host_program_test.h"

namespace qy::hollend::test {
namespace {

using hollend_test::SimSlave;
using qy::test::ProgramResult;

class HostProgramTest : public qy::test::HostProgramTest<HollendHostTest> {
protected:
    serialkit::PtyPair pty;
    hollend_test::DirectNetSimulator sim{pty.master()};
};

TEST_F(HostProgramTest, ListsReadsWritesAndAdvises) {
    sim.AddSlave(3);
    sim.Edit(3, [](SimSlave& s) { s.SetWord(0x401, 564); });
    Configure({{"COM2", pty.slavePath(), 500}}, {{"PLC", "3", "COM2", Settings(3, 100)}},
              {{"PLC", "Level", "DW:2000", "VT_UI2"}});
    const std::string server = "Hollend";

    const ProgramResult list = Host({server, "list"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("Level"), std::string::npos) << list.output;

    const ProgramResult tag = Host({server, "read", "PLC", "Level"});
    EXPECT_EQ(tag.exitCode, 0) << tag.output;
    EXPECT_NE(tag.output.find("564"), std::string::npos) << tag.output;

    const ProgramResult write = Host({server, "write", "PLC", "DW:2007", "42"});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    sim.Edit(3, [](SimSlave& s) { EXPECT_EQ(s.Word(0x408), 42u); });

    const ProgramResult advise = Host({server, "advise", "PLC", "DW:2000", "--rate", "50", "--updates", "2"});
    EXPECT_EQ(advise.exitCode, 0) << advise.output;
    EXPECT_NE(advise.output.find("564"), std::string::npos) << advise.output;

    const ProgramResult refused = Host({server, "read", "PLC", "DW:7400"});
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("The address is invalid."), std::string::npos) << refused.output;
}

// With --type the item string is made with that type as it stands, although ValidateIOPoint, which reports
// one type per item string, refuses it: a bit of an input area read as VT_BOOL.
TEST_F(HostProgramTest, TypeGivenMakesThePointWithThatType) {
    sim.AddSlave(3);
    sim.Edit(3, [](SimSlave& s) { s.bits2[257] = 0x08; });  // X3 on
    Configure({{"COM2", pty.slavePath(), 500}}, {{"PLC", "3", "COM2", Settings(3, 100)}});
    const ProgramResult validated = Host({"Hollend", "read", "PLC", "X:3"});
    EXPECT_EQ(validated.exitCode, 2) << validated.output;
    EXPECT_NE(validated.output.find("ValidateIOPoint"), std::string::npos) << validated.output;

    const ProgramResult on = Host({"Hollend", "read", "PLC", "X:3", "--type", "VT_BOOL"});
    EXPECT_EQ(on.exitCode, 0) << on.output;
    EXPECT_NE(on.output.find("  PLC  X:3  true  status 0"), std::string::npos) << on.output;
    const ProgramResult off = Host({"Hollend", "read", "PLC", "X:2", "--type", "VT_BOOL"});
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_NE(off.output.find("  PLC  X:2  false  status 0"), std::string::npos) << off.output;
}

}  // namespace
}  // namespace qy::hollend::test
