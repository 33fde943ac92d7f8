// Windows paths under the drive root, and command lines run to their end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/win32/process.h"

namespace fs = std::filesystem;

namespace {

struct WindowsPaths : ::testing::Test {
    void SetUp() override {
        root = fs::path(::testing::TempDir()) / ("drives_" + std::to_string(getpid()));
        fs::create_directories(root / "c" / "Program Files" / "Tarvex");
        qy::SetWindowsDriveRoot(root.string());
    }
    void TearDown() override {
        qy::SetWindowsDriveRoot("");
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(WindowsPaths, MapUnderTheDriveRootWithoutRegardToCase) {
    struct Case {
        const char* windows;
        fs::path expected;
    };
    const Case cases[] = {
        {"C:\\PROGRAM FILES\\tarvex\\", root / "c" / "Program Files" / "Tarvex"},
        {"c:/program files/Missing/x.log", root / "c" / "Program Files" / "Missing" / "x.log"},
        {"D:\\Data", root / "d" / "Data"},
        {"/usr/bin/env", "/usr/bin/env"},
        {"relative\\path", "relative\\path"},
    };
    for (const Case& c : cases) EXPECT_EQ(qy::MapWindowsPath(c.windows), c.expected.string()) << c.windows;
}

TEST_F(WindowsPaths, CommandLinesRunToTheirEnd) {
    EXPECT_EQ(qy::RunCommandLineAndWait("/bin/sh -c \"exit 3\""), std::optional<DWORD>(3));
    EXPECT_EQ(qy::RunCommandLineAndWait("C:\\no\\such\\program.exe"), std::nullopt);
    EXPECT_EQ(qy::RunCommandLineAndWait("   "), std::nullopt);
}

}  // namespace
