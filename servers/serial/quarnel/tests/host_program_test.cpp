// The host program, as a person runs it: the S5 server registered in a registry file, a configuration
// database naming the controller simulator's line, and `vexa-host Quarnel ...` listing, reading, writing
// and advising its items.
#include <gtest/gtest.h>

#include <string>

#include "tests/serverhost/quarnel_host.h"
#include "servers/serial/quarnel/tests/s5_simulator.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/host_program_test.h"

namespace quarnel_test {
namespace {

using qy::test::ProgramResult;
using serialkit::Hex;

class HostProgramTest : public qy::test::HostProgramTest<QuarnelHostTest> {
protected:
    // Declared before the controller, which is built on its master end; members are constructed in
    // this order.
    serialkit::PtyPair pty;
    S5Simulator controller{pty.master(), Procedure::k3964R};
};

TEST_F(HostProgramTest, ListsReadsWritesAndAdvises) {
    // The word is stored high byte first: 0x02 x 256 + 0x34 = 512 + 52 = 564.
    controller.StoreBlock('D', 10, 4, Hex("02 34"));  // 564
    // The item text is in lower case on purpose, so that the listing can show it was upper-cased.
    Configure({{"COM2", pty.slavePath(), 500}}, {{"PLC", "2", "COM2", Settings(1)}},
              {{"PLC", "Level", "db10dw4kf", "VT_I2"}});
    const std::string server = "Quarnel";

    const ProgramResult list = Host({server, "list"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("Level"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("DB10DW4KF"), std::string::npos) << "an item is kept upper-cased: " << list.output;

    // Reads through the configured tag name; the calls below give the item text itself.
    const ProgramResult tag = Host({server, "read", "PLC", "Level"});
    EXPECT_EQ(tag.exitCode, 0) << tag.output;
    EXPECT_NE(tag.output.find("564"), std::string::npos) << tag.output;

    // Writes to word 6, which no configured tag names. The bytes are then checked in the
    // simulator's own memory, not by a second read, and word 4 keeps its value for the advise that
    // follows.
    const ProgramResult write = Host({server, "write", "PLC", "DB10DW6KC", "1234"});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    EXPECT_EQ(controller.LoadBlock('D', 10, 6, 2), Hex("12 34"));

    const ProgramResult advise = Host({server, "advise", "PLC", "DB10DW4KF", "--rate", "50", "--updates", "2"});
    EXPECT_EQ(advise.exitCode, 0) << advise.output;
    EXPECT_NE(advise.output.find("564"), std::string::npos) << advise.output;

    // The same word as before with format KB, so it is the format that gets the read refused.
    const ProgramResult refused = Host({server, "read", "PLC", "DB10DW4KB"});
    EXPECT_NE(refused.exitCode, 0) << refused.output;
}

}  // namespace
}  // namespace quarnel_test
