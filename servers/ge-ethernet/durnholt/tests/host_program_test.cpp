// The host program, as a person runs it: the server registered in a registry file, a configuration
// database and a settings file naming a controller simulator at 127.34.2.1, and
// `vexa-host "GE Fanuc Ethernet" ...` listing, reading, writing and advising its items.
#include <gtest/gtest.h>

#include <string>

#include "tests/serverhost/durnholt_host.h"
#include "tests/serverhost/host_program_test.h"

namespace qy::durnholt::test {
namespace {

using qy::test::ProgramResult;

class HostProgramTest : public qy::test::HostProgramTest<DurnholtHostTest> {};

TEST_F(HostProgramTest, ListsReadsWritesAndAdvises) {
    auto sim = Simulator("127.34.2.1");
    sim->SetWord(Segment::R, 99, 564);
    ASSERT_NO_FATAL_FAILURE(ConfigureControllers({{"PLC", "127.34.2.1"}}, {{"PLC", "Level", "%R:100", "VT_I2"}}));

    const ProgramResult list = Host({kServer, "list"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("Level"), std::string::npos) << list.output;

    const ProgramResult tag = Host({kServer, "read", "PLC", "Level"});
    EXPECT_EQ(tag.exitCode, 0) << tag.output;
    EXPECT_NE(tag.output.find("564"), std::string::npos) << tag.output;

    const ProgramResult write = Host({kServer, "write", "PLC", "%R:7", "42", "--type", "VT_I2"});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    EXPECT_EQ(sim->Word(Segment::R, 6), 42);

    const ProgramResult advise = Host({kServer, "advise", "PLC", "Level", "--rate", "50", "--updates", "2"});
    EXPECT_EQ(advise.exitCode, 0) << advise.output;
    EXPECT_NE(advise.output.find("564"), std::string::npos) << advise.output;

    const ProgramResult refused = Host({kServer, "write", "PLC", "CPU TYPE", "1", "--type", "VT_UI2"});
    EXPECT_NE(refused.exitCode, 0) << refused.output;
}

// An advise that the server ends on a failure (here the controller refuses its first read: its %R memory
// ends before register 100) ends the host's advise with that status, however many updates were asked
// for. Run under `timeout`: a host that waits for updates that never come fails the test instead of
// hanging it.
TEST_F(HostProgramTest, AnAdviseThatTheServerEndsEndsTheCommandWithItsStatus) {
    auto sim = Simulator("127.34.2.2");
    ASSERT_NO_FATAL_FAILURE(ConfigureControllers({{"PLC", "127.34.2.2"}}, {{"PLC", "Level", "%R:100", "VT_I2"}}));
    sim->SetSegmentSize(Segment::R, 100);

    const ProgramResult advise =
        Run("timeout", {"60", QY_VEXA_HOST, kServer, "advise", "PLC", "Level", "--rate", "50", "--updates", "5"});
    EXPECT_EQ(advise.exitCode, 2) << advise.output;
    EXPECT_NE(advise.output.find("the advise of Level ended: status 32800"), std::string::npos) << advise.output;
    // The controller saw the one read, refused it, and no other.
    EXPECT_EQ(sim->Snapshot().byService[ge_test::service::kReadMemory], 1u);
    EXPECT_EQ(sim->Snapshot().refused, 1u);
}

// A sequence stops at its first failing command and says which one, and how many were skipped: the
// controller received the write before it and no read after it.
TEST_F(HostProgramTest, ASequenceNamesTheCommandThatFailedAndSkipsTheRest) {
    auto sim = Simulator("127.34.2.3");
    ASSERT_NO_FATAL_FAILURE(ConfigureControllers({{"PLC", "127.34.2.3"}}, {{"PLC", "Level", "%R:100", "VT_I2"}}));

    const ProgramResult run = Host({kServer, "write", "PLC", "%R:7", "42", "--type", "VT_I2", ";",  //
                                    "read", "PLC", "%X:1", ";",                                     //
                                    "read", "PLC", "Level"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("command 2 of 3 (read PLC %X:1) failed; the 1 command after it skipped"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(sim->Word(Segment::R, 6), 42);
    EXPECT_EQ(sim->Snapshot().byService[ge_test::service::kReadMemory], 0u);
}

}  // namespace
}  // namespace qy::durnholt::test
