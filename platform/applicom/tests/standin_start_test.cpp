// A person's runs: the board library reads the description file named by QY_APPLICOM_BOARDS when it is loaded,
// and starts without a board when the file is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/applicom/tests/standin_fixture.h"

namespace qy::applicom::test {
namespace {

// Each case loads a file of its own (a copy of the library) so that its start runs anew.
TEST(StandInStart, TheDescriptionFileIsReadAtLoad) {
    struct Case {
        const char* name;
        const char* text;
        bool boardTwo;
    };
    const Case cases[] = {
        {"a good file", "board 2\nword 2 7 1234\n", true},
        {"a refused file: no board", "board 2\nword 2 7 70000\n", false},
    };
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("applicom_start_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / ("boards" + std::to_string(n) + ".txt");
        const auto copy = dir / ("Applicom" + std::to_string(n++) + ".dll");
        std::ofstream(file) << c.text;
        std::filesystem::copy_file(StandInPath(), copy);
        ::setenv("QY_APPLICOM_BOARDS", file.c_str(), 1);
        HMODULE module = LoadLibrary(copy.c_str());
        ::unsetenv("QY_APPLICOM_BOARDS");
        ASSERT_NE(module, nullptr);
        ApplicomControl control;
        ASSERT_TRUE(control.Bind(module));
        std::uint16_t word = 0;
        EXPECT_EQ(control.ReadBoard(2, 3, 7, 1, &word) == 0, c.boardTwo);
        if (c.boardTwo) {
            EXPECT_EQ(word, 1234);
        }
        FreeLibrary(module);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qy::applicom::test
