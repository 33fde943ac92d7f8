// Windows paths under the drive root, and command lines run to their end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/win32/file_attributes.h"
#include "platform/win32/library.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"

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

TEST_F(WindowsPaths, CommandLinesRunToTheirEndOrAreStoppedAtTheLimit) {
    using Kind = qy::CommandOutcome::Kind;
    struct Case {
        const char* commandLine;
        DWORD limitMs;
        Kind kind;
        DWORD exitCode;
    };
    const Case cases[] = {
        {"/bin/sh -c \"exit 3\"", INFINITE, Kind::Exited, 3},
        {"/bin/sh -c \"exit 4\"", 60000, Kind::Exited, 4},
        {"C:\\no\\such\\program.exe", INFINITE, Kind::NotStarted, 0},
        {"   ", 1000, Kind::NotStarted, 0},
        // A program that never ends is stopped at the limit (the wait itself is what is tested).
        {"/bin/sh -c \"exec sleep 600\"", 50, Kind::TimedOut, 0},
    };
    for (const Case& c : cases) {
        const qy::CommandOutcome outcome = qy::RunCommandLine(c.commandLine, c.limitMs);
        EXPECT_EQ(outcome.kind, c.kind) << c.commandLine;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.commandLine;
    }
}

// Hiding a folder adds one attribute: the others stay (a read-only folder stays read-only).
TEST_F(WindowsPaths, AttributesAreKeptPerPathAndDrivesFoundByTheirFolder) {
    qy::UseInMemoryRegistry();
    fs::create_directories(root / "c" / "Data");
    const char* folder = "C:\\DATA\\";
    EXPECT_EQ(GetFileAttributes(folder), FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(SetFileAttributes("c:\\data", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributes(folder, GetFileAttributes(folder) | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributes("C:\\Data"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(SetFileAttributes(folder, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(folder), FILE_ATTRIBUTE_DIRECTORY);

    EXPECT_EQ(GetFileAttributes("C:\\Missing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetFileAttributes("C:\\Missing", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(SetFileAttributes("", FILE_ATTRIBUTE_HIDDEN));

    EXPECT_EQ(GetDriveType("C:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("c:"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("Q:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType("C:\\Data"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType(nullptr), DRIVE_NO_ROOT_DIR);
}

}  // namespace
