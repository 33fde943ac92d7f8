// The host program, as a person runs it: the Optomux server registered in a registry file, a
// configuration database naming the controller simulator's line, and `vexa-host Velbrin ...` listing,
// reading, writing and advising its points.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "servers/serial/velbrin/tests/optomux_simulator.h"
#include "tests/serverhost/velbrin_host.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/host_program_test.h"

namespace qy::velbrin::test {
namespace {

using velbrin_test::SimUnit;

using qy::test::ProgramResult;

class HostProgramTest : public qy::test::HostProgramTest<VelbrinHostTest> {
protected:
    serialkit::PtyPair pty;
    velbrin_test::OptomuxSimulator sim{pty.master()};
};

TEST_F(HostProgramTest, ListsReadsWritesAndAdvises) {
    sim.Add(4, SimUnit::Digital());
    sim.Add(9, SimUnit::Analog());
    sim.Edit(4, [](SimUnit& u) { u.inputStates = 0x0004; });
    sim.Edit(9, [](SimUnit& u) { u.analogInputs[1] = "1234"; });
    Configure({{"COM2", pty.slavePath(), 500}},
              {{"Dig", "4", "COM2", Settings(1, 0)}, Analog("Ana", "9", "COM2", Settings(1, 1))},
              {{"Ana", "Level", "16:1", "VT_I4"}});

    const ProgramResult list = Host({"Velbrin", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("Level"), std::string::npos) << list.output;

    const ProgramResult tag = Host({"Velbrin", "read", "Ana", "Level"});
    EXPECT_EQ(tag.exitCode, 0) << tag.output;
    EXPECT_NE(tag.output.find("  Ana  Level  564  "), std::string::npos) << tag.output;

    const ProgramResult bit = Host({"Velbrin", "read", "Dig", "00:2"});
    EXPECT_EQ(bit.exitCode, 0) << bit.output;
    EXPECT_NE(bit.output.find("  Dig  00:2  "), std::string::npos) << bit.output;

    const ProgramResult write = Host({"Velbrin", "write", "Dig", "01:5", "1"});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    sim.Edit(4, [](SimUnit& u) { EXPECT_EQ(u.outputStates, 0x0020); });

    const ProgramResult advise = Host({"Velbrin", "advise", "Ana", "16:1", "--rate", "50", "--updates", "2"});
    EXPECT_EQ(advise.exitCode, 0) << advise.output;
    EXPECT_NE(advise.output.find("564"), std::string::npos) << advise.output;

    const ProgramResult refused = Host({"Velbrin", "write", "Ana", "20:3", "1"});
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("The only valid write value is 0."), std::string::npos) << refused.output;
}

// A unit whose device did not load, and items that did not load on one that did: the listing names each
// with its status and text, and fails.
TEST_F(HostProgramTest, ListShowsEveryLoadFailureWithItsText) {
    sim.Add(4, SimUnit::Digital());
    Configure({{"COM2", pty.slavePath(), 500}},
              {{"Dig", "4", "COM2", Settings(1, 0)}, Analog("Bare", "9", "COM2", "")},
              {{"Dig", "Input", "00:2", "VT_BOOL"},
               {"Dig", "Wrong", "16:1", "VT_I4"},
               {"Dig", "Typo", "00:3", "VT_BOOLEAN"},
               {"Bare", "Level", "16:1", "VT_I4"}});
    const ProgramResult list = Host({"Velbrin", "list"});
    EXPECT_EQ(list.exitCode, 2) << list.output;
    // Each line whole (the error stream's lines come between them).
    for (const char* line : {
             "\ndevice Dig  address \"4\"\n  Input  00:2  VT_BOOL  read/write\n",
             "\n  Wrong  16:1  VT_I4  not loaded: status 33009 (The item type is invalid.)\n",
             "\n  Typo  00:3  VT_BOOLEAN  not loaded: status 33012 (The data type is invalid.)\n",
             "device Bare  address \"\"  not loaded: status 33008 (The device type is invalid.)\n",
             "\n  Level  16:1  VT_I4  not loaded: status 33008 (The device type is invalid.)\n",
         }) {
        EXPECT_NE(list.output.find(line), std::string::npos) << line << "\nin\n" << list.output;
    }
}

}  // namespace
}  // namespace qy::velbrin::test
