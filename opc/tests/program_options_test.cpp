// The OPC server programs' own options: usage on request, an unknown option refused, and the switches that
// COM and the installer pass still taken; the program itself, run as a person runs it, answers --help
// without serving.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "opc/module/command_line.h"
#include "tests/program_run.h"

namespace qy::opc {
namespace {

TEST(ProgramOptions, HelpAndUnknownOptionsAreToldApartFromTheServersSwitches) {
    struct Case {
        std::vector<std::string> args;
        bool help;
        std::string unknown;
    } const cases[] = {
        {{}, false, ""},
        {{"--help"}, true, ""},
        {{"-h"}, true, ""},
        {{"/?"}, true, ""},
        {{"-Embedding", "--help"}, true, ""},
        {{"--verbose"}, false, "--verbose"},
        {{"-x", "--help"}, true, ""},
        {{"-x", "-y"}, false, "-x"},
        {{"-Embedding"}, false, ""},
        {{"/Embedding"}, false, ""},
        {{"-automation"}, false, ""},
        {{"-REGSERVER"}, false, ""},
        {{"/opt/tools/config", "-UnregServer"}, false, ""},
        {{"/RegServerX"}, false, ""},  // a path, for all the program can tell
        {{"-"}, false, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        const ProgramOptions options = ParseProgramOptions(c.args);
        EXPECT_EQ(options.help, c.help) << "[" << line << "]";
        EXPECT_EQ(options.unknown, c.unknown) << "[" << line << "]";
    }
}

// Under `timeout`: a program that starts serving instead would wait for clients and be ended by it (124).
TEST(ProgramOptions, TheProgramPrintsItsUsageOrRefusesAnUnknownOptionWithoutServing) {
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("opc-options-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    const qy::test::Outcome help = qy::test::RunProgram("timeout", {"30", QY_PELLMOOR_PATH, "--help"}, work);
    EXPECT_EQ(help.exit, 0) << help.err;
    EXPECT_EQ(help.out, UsageText("pellmoor"));
    EXPECT_EQ(help.err, "");

    const qy::test::Outcome unknown = qy::test::RunProgram("timeout", {"30", QY_PELLMOOR_PATH, "--verbose"}, work);
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "pellmoor: unknown option --verbose\n" + UsageText("pellmoor"));
    std::filesystem::remove_all(work);
}

}  // namespace
}  // namespace qy::opc
