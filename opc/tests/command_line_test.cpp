/*
 * Runs ParseCommandLine over a table of argument lists and compares the CommandWord it returns.
 * The table fixes the rules: letter case is ignored, a slash or a dash may lead the word, the last
 * argument decides, and it must be the whole word, so a path that merely ends in it gives None.
 */
#include <gtest/gtest.h>

#include "opc/module/command_line.h"

namespace qy::opc {
namespace {

TEST(CommandLine, FindsARegistrationWordOnlyWhenItEndsTheLine) {
    struct Case {
        std::vector<std::string> args;
        CommandWord expected;
    } const cases[] = {
        {{}, CommandWord::None},
        {{"/RegServer"}, CommandWord::RegServer},
        {{"/regserver"}, CommandWord::RegServer},
        {{"-UNREGSERVER"}, CommandWord::UnregServer},
        {{"-Embedding", "/UnregServer"}, CommandWord::UnregServer},
        {{"-Embedding"}, CommandWord::None},
        {{"-RegServer", "now"}, CommandWord::None},
        {{"/RegServerX"}, CommandWord::None},
        {{"/opt/tools/RegServer"}, CommandWord::None},
        {{"/var/lib/-regserver"}, CommandWord::None},
        {{"C:\\x-UnregServer"}, CommandWord::None},
        {{"/opt/tools/config", "-regserver"}, CommandWord::RegServer},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(ParseCommandLine(c.args), c.expected) << "[" << line << "]";
    }
}

}  // namespace
}  // namespace qy::opc
