// The host program, as a person runs it: the server registered in a registry file, a configuration database,
// and a description file (QY_APPLICOM_BOARDS) setting up the stand-in's board, which `vexa-host Applicom ...`
// lists, reads, writes and advises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/serverhost/host_program_test.h"
#include "tests/serverhost/sarnet_host.h"

namespace qy::sarnet::test {
namespace {

using qy::test::ProgramResult;

class HostProgramTest : public qy::test::HostProgramTest<SarnetHostTest> {
protected:
    void SetUp() override {
        qy::test::HostProgramTest<SarnetHostTest>::SetUp();
        const std::string boards = dir_.File("boards.txt");
        std::ofstream(boards) << "board 2\nword 2 100 564 -3 7\nfloat 2 10 2.5\nlatency 50\n";
        ::setenv("QY_APPLICOM_BOARDS", boards.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QY_APPLICOM_BOARDS");
        qy::test::HostProgramTest<SarnetHostTest>::TearDown();
    }
};

TEST_F(HostProgramTest, ListsReadsWritesAndAdvises) {
    ASSERT_NO_FATAL_FAILURE(Configure({LocalResource("Board2", 2), {"Broken", "Board ID=2;Mode=0"}},
                                      {LocalDevice("PLC", "Board2"), LocalDevice("Lost", "Broken")},
                                      {{"PLC", "Level", "W100,3", "VT_I2", 3}, {"PLC", "Temp", "F10", "VT_R4"}}));

    const ProgramResult list = Host({kServer, "list"});
    EXPECT_EQ(list.exitCode, 2) << list.output;  // a device did not load
    EXPECT_NE(list.output.find("Level"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("Temp"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("32911"), std::string::npos) << list.output;

    const ProgramResult tag = Host({kServer, "read", "PLC", "Level"});
    EXPECT_EQ(tag.exitCode, 0) << tag.output;
    EXPECT_NE(tag.output.find("564"), std::string::npos) << tag.output;
    EXPECT_NE(tag.output.find("-3"), std::string::npos) << tag.output;

    const ProgramResult temp = Host({kServer, "read", "PLC", "Temp"});
    EXPECT_EQ(temp.exitCode, 0) << temp.output;
    EXPECT_NE(temp.output.find("2.5"), std::string::npos) << temp.output;

    // The write and a read of the same word in one process: the board's memory lives as long as it.
    const ProgramResult write =
        Host({kServer, "write", "PLC", "W7", "4242", "--type", "VT_I2", ";", "read", "PLC", "W7", "--type", "VT_I2"});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    EXPECT_NE(write.output.find("4242"), std::string::npos) << write.output;

    const ProgramResult advise = Host({kServer, "advise", "PLC", "Level", "--rate", "50", "--updates", "2"});
    EXPECT_EQ(advise.exitCode, 0) << advise.output;
    EXPECT_NE(advise.output.find("564"), std::string::npos) << advise.output;

    const ProgramResult refused = Host({kServer, "write", "PLC", "WR7", "1", "--type", "VT_I2"});
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("32820"), std::string::npos) << refused.output;
}

}  // namespace
}  // namespace qy::sarnet::test
