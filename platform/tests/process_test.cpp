// Windows paths under the drive root, and command lines run to their end.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/file_attributes.h"
#include "platform/win32/library.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a drive root of its own in which folder "c" stands for drive C:. The root is a
// setting of the whole process, so TearDown resets it before removing the folder.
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
    // Parts that exist take their spelling from disk; from the first missing part on, the text is
    // kept as written, and an absent drive becomes its lower-case letter. Paths without a drive
    // letter come back unchanged, backslashes included. Dots may move about inside the drive, but
    // "C:\\Program Files\\..\\..\\x" goes one level down and two up, so it maps to an empty
    // string.
    const Case cases[] = {
        {"C:\\PROGRAM FILES\\tarvex\\", root / "c" / "Program Files" / "Tarvex"},
        {"c:/program files/Missing/x.log", root / "c" / "Program Files" / "Missing" / "x.log"},
        {"D:\\Data", root / "d" / "Data"},
        {"/usr/bin/env", "/usr/bin/env"},
        {"relative\\path", "relative\\path"},
        {"C:\\Program Files\\..\\program files\\.\\TARVEX\\a.exe", root / "c" / "Program Files" / "Tarvex" / "a.exe"},
        {"C:\\Program Files\\..\\..\\x", ""},
        {"C:\\..\\..\\outside\\evil.exe", ""},
        {"C:/../x", ""},
        {"C:\\Program Files\\..\\..", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qy::MapWindowsPath(c.windows), c.expected.string()) << c.windows;
}

// Arguments written by QuoteWindowsArgument come back whole when the line is split as Windows programs
// split theirs; lines written by others are read by those rules.
TEST(WindowsCommandLines, QuotedArgumentsSplitBackAsTheyWere) {
    // The arguments aim at the hard spots of quoting: blanks and tabs, an empty argument that
    // would vanish without quotes, and backslashes standing before a quote or at the end, where
    // they would otherwise escape the closing quote.
    const std::vector<std::string> arguments = {
        "C:\\My Libs\\", "/x", "plain", "with blank", "", "a\"b", "a\\\"b", "ends\\\\", "\\\\server\\share\\", "\"",
        "tab\there",
    };
    std::string line = "\"C:\\Tools\\run.exe\"";
    for (const std::string& a : arguments) line += " " + qy::QuoteWindowsArgument(a);
    std::vector<std::string> expected = {"C:\\Tools\\run.exe"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(qy::SplitWindowsCommandLine(line), expected) << line;

    struct Case {
        const char* line;
        std::vector<std::string> split;
    };
    // The program name is read without escapes, so its quote closes right after "Libs\\". In a
    // later argument the same backslash and quote give a literal quote, the quoted run goes on
    // over the blank, and the result is one argument ending in /x. Two backslashes before a quote
    // give one backslash and leave the quote its usual role, and a doubled quote inside quotes
    // gives one quote. A semicolon is plain text.
    const Case cases[] = {
        {"\"C:\\My Libs\\\" \"/x\"", {"C:\\My Libs\\", "/x"}},  // the program keeps its backslash
        {"p.exe \"C:\\My Libs\\\" \"/x\"", {"p.exe", "C:\\My Libs\" /x"}},
        {"p.exe \"C:\\My Libs\\\\\" \"/x\"", {"p.exe", "C:\\My Libs\\", "/x"}},
        {"p.exe a\\b \\\\\"c d\" \"e\"\"f\"", {"p.exe", "a\\b", "\\c d", "e\"f"}},
        {"  \"C:\\x.exe\";touch X", {"C:\\x.exe", ";touch", "X"}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(qy::SplitWindowsCommandLine(c.line), c.split) << c.line;
}

TEST_F(WindowsPaths, CommandLinesRunToTheirEndOrAreStoppedAtTheLimit) {
    using Kind = qy::CommandOutcome::Kind;
    struct Case {
        const char* commandLine;
        DWORD limitMs;
        Kind kind;
        DWORD exitCode;
    };
    // An exit code of 0 also comes with NotStarted and TimedOut, so kind has to be looked at
    // before exitCode means anything. In the last case exec replaces the shell, so the sleeping
    // process is the one that was started.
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

// A program named by a path that climbs out of its drive is not started.
TEST_F(WindowsPaths, AProgramOutsideItsDriveIsNotStarted) {
    // The folder is a sibling of the drive root. From root/c, one ".." reaches root and the second
    // its parent, so the climbing path would hit the real script if it were followed.
    const fs::path outside = root.parent_path() / ("outside_" + std::to_string(getpid()));
    fs::create_directories(outside);
    const fs::path marker = outside / "ran";
    {
        // The inner block closes the stream before the script could be run: the text must be on
        // disk by then, and Linux refuses to execute a file that is still open for writing.
        std::ofstream script(outside / "evil.exe");
        script << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    }
    fs::permissions(outside / "evil.exe", fs::perms::owner_all);
    const std::string climb = "C:\\..\\..\\" + outside.filename().string() + "\\evil.exe";
    EXPECT_EQ(qy::RunCommandLine(climb, 60000).kind, qy::CommandOutcome::Kind::NotStarted);
    // The shell itself could start; the argument alone is enough to stop the whole command line.
    EXPECT_EQ(qy::RunCommandLine("/bin/sh -c \"exit 0\" C:\\..\\x", 60000).kind, qy::CommandOutcome::Kind::NotStarted)
        << "an argument outside its drive";
    EXPECT_FALSE(fs::exists(marker));
    fs::remove_all(outside);
}

// What the program started in the background is stopped with it at the limit.
TEST_F(WindowsPaths, TheLimitStopsWhatTheProgramStarted) {
    const fs::path pidFile = root / "child.pid";
    // The shell records the id of its background child and then waits, so it is still running when
    // the limit expires.
    const std::string line = "/bin/sh -c \"sleep 600 & echo $! > " + pidFile.string() + "; wait\"";
    // The limit only has to outlast the shell's first two commands.
    EXPECT_EQ(qy::RunCommandLine(line, 1000).kind, qy::CommandOutcome::Kind::TimedOut);
    std::ifstream in(pidFile);
    pid_t child = 0;
    ASSERT_TRUE(in >> child) << "the shell did not start its child within the limit";
    // The sleeper is a child of the shell and not of this process, so waitpid cannot wait for it.
    // A pidfd can be polled for any process, and it stays tied to this one even if the number is
    // used again.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (fd < 0) {
        EXPECT_EQ(errno, ESRCH);  // already gone
        return;
    }
    pollfd p{fd, POLLIN, 0};
    const int ended = ::poll(&p, 1, 10000);  // readable once the child has ended
    ::close(fd);
    // Reached only when the check is about to fail; it keeps the sleeper from staying behind for
    // its ten minutes.
    if (ended != 1) ::kill(child, SIGKILL);
    EXPECT_EQ(ended, 1) << "the background child outlived the limit";
}

// Hiding a folder adds one attribute: the others stay (a read-only folder stays read-only).
TEST_F(WindowsPaths, AttributesAreKeptPerPathAndDrivesFoundByTheirFolder) {
    qy::UseInMemoryRegistry();
    fs::create_directories(root / "c" / "Data");
    const char* folder = "C:\\DATA\\";
    EXPECT_EQ(GetFileAttributes(folder), FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(SetFileAttributes("c:\\data", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributes(folder, GetFileAttributes(folder) | FILE_ATTRIBUTE_HIDDEN));
    // The read-only call passed no directory bit, yet it is reported, so that bit comes from the
    // folder itself. The different spellings of the path all reach the same stored attributes.
    EXPECT_EQ(GetFileAttributes("C:\\Data"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // FILE_ATTRIBUTE_NORMAL clears both added attributes, and what remains is the directory bit.
    ASSERT_TRUE(SetFileAttributes(folder, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(folder), FILE_ATTRIBUTE_DIRECTORY);

    EXPECT_EQ(GetFileAttributes("C:\\Missing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetFileAttributes("C:\\Missing", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(SetFileAttributes("", FILE_ATTRIBUTE_HIDDEN));

    // Only a drive's root counts, with or without the trailing backslash. A folder on an existing
    // drive gives the same answer as a drive that is absent.
    EXPECT_EQ(GetDriveType("C:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("c:"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("Q:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType("C:\\Data"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType(nullptr), DRIVE_NO_ROOT_DIR);
}

}  // namespace
