// The host program, as a person runs it: the Torwick server registered in a registry file, a configuration
// database naming the test controller's line, and `vexa-host Torwick ...` listing, reading, writing and
// advising its items.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/registry.h"
#include "tests/serverhost/torwick_host.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace torwick_test {
namespace {

using serialkit::Hex;

// An exitCode of -1 means the program could not be started or did not exit normally.
struct ProgramResult {
    int exitCode;
    std::string output;
};

class HostProgramTest : public TorwickHostTest {
protected:
    // The program under test is a separate process, so it can only see a registry kept in a file;
    // Host passes the path in QY_REGISTRY.
    void UseRegistry() override {
        registry_ = dir_.File("registry.reg");
        qy::UseRegistryFile(registry_);
    }
    void TearDown() override {
        TorwickHostTest::TearDown();
        qy::UseInMemoryRegistry();
    }

    // vexa-host with these arguments (no shell metacharacters in them), its output and exit code.
    ProgramResult Host(const std::string& args) {
        // The paths are quoted but args is not, so the shell splits it into words; 2>&1 puts error
        // messages into the captured output too.
        const std::string command = "QY_REGISTRY='" + registry_ + "' '" + QY_VEXA_HOST + "' " + args + " 2>&1";
        ProgramResult result{-1, {}};
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return result;
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) result.output += chunk;
        // Reached only after fgets has read to the end of the output, so the program is not left
        // blocked on a full pipe while pclose waits for it.
        const int status = ::pclose(pipe);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    std::string registry_;
    // Must stay declared before controller, whose initializer uses pty.master(); members are built
    // in this order and destroyed in reverse.
    serialkit::PtyPair pty;
    TorwickSimulator controller{pty.master(), 1};
};

TEST_F(HostProgramTest, ListsReadsWritesAndAdvises) {
    // A word takes two bytes, so word 3 starts at byte 6; BE EF, high byte first, is the 48879
    // expected below.
    controller.Store(6, Hex("BE EF"));  // %MW3
    ASSERT_NO_FATAL_FAILURE(Configure({{"COM2", pty.slavePath()}}, {{"PLC", "1", "COM2", "3:1000"}},
                                      {{"PLC", "Level", "%MW3", "VT_UI2", 1}}));

    const ProgramResult list = Host("Torwick list");
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("Level"), std::string::npos) << list.output;

    const ProgramResult tag = Host("Torwick read PLC Level");
    EXPECT_EQ(tag.exitCode, 0) << tag.output;
    EXPECT_NE(tag.output.find("48879"), std::string::npos) << tag.output;

    // The backslash keeps the shell from ending the command at the semicolon, so one run both
    // writes and reads. 4660 is 0x1234, stored at byte 10 as 12 34.
    const ProgramResult written = Host("Torwick write PLC %MW5 4660 \\; read PLC %MW5");
    EXPECT_EQ(written.exitCode, 0) << written.output;
    EXPECT_NE(written.output.find("4660"), std::string::npos) << written.output;
    EXPECT_EQ(controller.Load(10, 2), Hex("12 34"));

    // Host returns only when the program closes its output, so the number of updates has to be
    // bounded.
    const ProgramResult advised = Host("Torwick advise PLC Level --rate 20 --updates 2");
    EXPECT_EQ(advised.exitCode, 0) << advised.output;
    EXPECT_NE(advised.output.find("48879"), std::string::npos) << advised.output;

    const ProgramResult readOnly = Host("Torwick write PLC %IW0 1");
    EXPECT_EQ(readOnly.exitCode, 2) << readOnly.output;
}

}  // namespace
}  // namespace torwick_test
