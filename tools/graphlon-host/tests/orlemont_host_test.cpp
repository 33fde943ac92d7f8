// Orlemont's exports through graphlon-host against databases made by moxl-create: the answers before a
// connection, the connection without an active database, queries into text tables, the error codes, the
// twelve row exports with their argument orders, the faults mended (values that do not fit, texts longer
// than their output, messages kept as they are), and the current directory's repair.
#include "tools/graphlon-host/tests/orlemont_fixture.h"

#include <sys/stat.h>

#include "platform/win32/registry.h"

namespace qy::graphlonhost::test {
namespace {

// The doubled backslash makes the expected text hold a backslash and an n, as the host prints a
// line break inside a message. That keeps each answer on one output line, which the fixed indices
// in these tests rely on.
constexpr const char* kNotConnected = "error 1000  \"Error!\\nMOXL not initialized or not opened.\"";
// The same code twice: -2147352566 is 0x8002000A read as a signed 32-bit number. Rows whose number
// does not fit its column are expected to answer with it.
constexpr const char* kOverflow = "error -2147352566  \"OLE call failed: 0x8002000A\"";

using Steps = std::vector<std::vector<std::string>>;

// ASSERT_LT returns from this helper only, not from the test that called it. A test that goes on
// to index lines itself therefore needs its own ASSERT_GE on the size first.
void ExpectLine(const std::vector<std::string>& lines, std::size_t index, const std::string& expected) {
    ASSERT_LT(index, lines.size()) << expected;
    EXPECT_EQ(lines[index], expected);
}

// Each export is called in a process of its own with no ConnectDB step before it. HostLines
// expects exit code 0, so an export that answers 0 with an error is still a run that went through.
// Outputs are expected to stay at -1 or empty text.
TEST_F(OrlemontHost, EveryExportBeforeConnectDBAnswersNotConnected) {
    const std::string empty = "\"\"";
    const struct {
        std::vector<std::string> step;
        std::string line;  // the answer, then the outputs as the export left them
    } cases[] = {
        {{"GetServerRow", "S"}, "GetServerRow -> 0  " + std::string(kNotConnected) +
                                    "  ServerFlag -1  Category \"\"  LaunchPath \"\"  ConfigToolPath \"\""},
        {{"SetServerRow", "S", "0", "a", "b", "c"}, "SetServerRow -> 0  " + std::string(kNotConnected)},
        {{"DeleteServerRow", "S"}, "DeleteServerRow -> 0  " + std::string(kNotConnected)},
        {{"GetDeviceRow", "D", "S"}, "GetDeviceRow -> 0  " + std::string(kNotConnected) +
                                         "  Protocol \"\"  DeviceFlag2 -1  DeviceFlag1 -1  Rate -1  Address \"\""},
        {{"SetDeviceRow", "D", "p", "0", "0", "100", "a", "S"}, "SetDeviceRow -> 0  " + std::string(kNotConnected)},
        {{"DeleteDeviceRow", "S", "D"}, "DeleteDeviceRow -> 0  " + std::string(kNotConnected)},
        {{"GetItemRow", "I", "D", "S"},
         "GetItemRow -> 0  " + std::string(kNotConnected) +
             "  Address \"\"  NativeDataType \"\"  ItemFlag -1  Rate -1  Access -1  ExtraValue2 -1 present -1"
             "  ExtraValue1 -1 present -1  ExtraText \"\" present -1  BitCount -1 present -1"},
        {{"SetItemRow", "I", "a", "VT_I4", "0", "0", "2", "0", "0", "0", "0", "t", "0", "0", "0", "D", "S"},
         "SetItemRow -> 0  " + std::string(kNotConnected)},
        {{"DeleteItemRow", "S", "D", "I"}, "DeleteItemRow -> 0  " + std::string(kNotConnected)},
        {{"GetProxyRow", "P"}, "GetProxyRow -> 0  " + std::string(kNotConnected) + "  Text1 \"\"  Text2 \"\"  Text3 \"\""},
        {{"SetProxyRow", "P", "1", "2", "3"}, "SetProxyRow -> 0  " + std::string(kNotConnected)},
        {{"DeleteProxyRow", "P"}, "DeleteProxyRow -> 0  " + std::string(kNotConnected)},
        {{"Query", "SELECT 1"}, "Query -> 0  " + std::string(kNotConnected) + "  rows -1  columns -1"},
    };
    // One run for each case, so the answer is at index 0 and no earlier step can have left a
    // connection behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step[0]);
        ExpectLine(HostLines({c.step}), 0, c.line);
    }
}

// ConnectDB's own answer at index 0 is not compared; what counts is that the row export after it
// still answers as if no connection had been tried.
TEST_F(OrlemontHost, WithoutAnActiveDatabaseConnectDBLeavesTheLibraryUnconnected) {
    const fs::path bare = work_ / "no-active.reg";
    // The edit goes into a copy because registry.reg serves the whole suite. TearDown points
    // QY_REGISTRY back at the original, also when an ASSERT has ended the test early.
    fs::copy_file(work_ / "registry.reg", bare, fs::copy_options::overwrite_existing);
    UseRegistryFile(bare.string());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", 0, KEY_ALL_ACCESS, &key), 0);
    ASSERT_EQ(RegDeleteValue(key, "Active MOXL"), 0);
    RegCloseKey(key);
    // UseRegistryFile came before the edits made in this process; UseRegistry sets the environment
    // variable that the host started below inherits. Without this call the host would run with the
    // unedited registry.
    UseRegistry(bare);
    const auto lines = HostLines({{"ConnectDB"}, {"GetActiveMOXL"}, {"GetServerRow", "S"}});
    ExpectLine(lines, 1, "GetActiveMOXL -> 0");
    ASSERT_GE(lines.size(), 3u);
    // rfind with position 0 matches only at the start of the line, so this compares the beginning
    // and leaves out the outputs printed after the error.
    EXPECT_EQ(lines[2].rfind("GetServerRow -> 0  " + std::string(kNotConnected), 0), 0u) << lines[2];
}

// The path comes back in a block the host has to resize, so the test covers both the size asked
// for and a resize that is refused.
TEST_F(OrlemontHost, TheActiveDatabasesPathIsACountedString) {
    const std::string path = (work_ / "test.moxl").string();
    const auto lines = HostLines({{"GetActiveMOXL"}, {"refuse-resize", "1"}, {"GetActiveMOXL"}});
    // The block is the text plus four bytes, with no room for a closing zero: a path of 30 bytes
    // gives a block of 34.
    ExpectLine(lines, 0, "GetActiveMOXL -> 1  \"" + path + "\"  block " + std::to_string(path.size() + 4) + " bytes");
    // The refuse-resize step prints a line too, at index 1, so the second GetActiveMOXL is at
    // index 2. It answers 0 because the resize it needed was refused.
    ExpectLine(lines, 2, "GetActiveMOXL -> 0");
}

TEST_F(OrlemontHost, APathLongerThanOldBuffersIsReadWholeAndOpened) {
    // Two folder names of 150 characters each stay below the usual limit of 255 for one name,
    // while together they bring the whole path over 300.
    const fs::path folder = work_ / std::string(150, 'a') / std::string(150, 'b');
    fs::create_directories(folder);
    const std::string path = (folder / "long.moxl").string();
    // Checks the test's own premise: with a shorter path the expectations below could hold without
    // showing anything about long ones.
    ASSERT_GT(path.size(), 300u);
    fs::copy_file(work_ / "test.moxl", path, fs::copy_options::overwrite_existing);
    const fs::path registry = work_ / "long-path.reg";
    fs::copy_file(work_ / "registry.reg", registry, fs::copy_options::overwrite_existing);
    UseRegistryFile(registry.string());
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", "Active MOXL", path), 0);
    UseRegistry(registry);
    const auto lines = HostLines({{"GetActiveMOXL"}, {"ConnectDB"}, {"open-files", "long.moxl"}, {"Query", "SELECT 7"}});
    ExpectLine(lines, 0, "GetActiveMOXL -> 1  \"" + path + "\"  block " + std::to_string(path.size() + 4) + " bytes");
    // ConnectDB's line at index 1 is not compared. The count of 1 here shows that the file at the
    // long path was really opened, and the query after it that it can be used.
    ExpectLine(lines, 2, "open-files long.moxl 1");
    ExpectLine(lines, 3, "Query -> 1  rows 1  columns 1");
}

TEST_F(OrlemontHost, QueriesFillTextTables) {
    // Longer than a cell of 256 bytes, which holds 255 characters and the closing zero, so the
    // case that uses it expects 255 of the 300 back.
    const std::string longText(300, 'x');
    // The expected table sizes are 12 bytes plus 256 for each cell: 2 x 2 gives 12 + 1024 = 1036,
    // 1 x 1 gives 268, and a result without rows still has the 12. A null arrives as the text
    // NULL, and a failed statement leaves rows and columns at -1 and prints no table.
    const struct {
        const char* name;
        std::string sql;
        std::vector<std::string> lines;
    } cases[] = {
        {"2 x 2 with null and numbers",
         "SELECT 1, NULL UNION ALL SELECT 'ab', 2.5",
         {"Query -> 1  rows 2  columns 2", "  table 2 x 2 x 256, 1036 bytes, every cell ends with a zero",
          "  row 0: \"1\" \"NULL\"", "  row 1: \"ab\" \"2.5\""}},
        {"no rows", "SELECT 1 WHERE 0",
         {"Query -> 1  rows 0  columns 1", "  table 0 x 1 x 256, 12 bytes, every cell ends with a zero"}},
        {"text longer than a cell", "SELECT '" + longText + "'",
         {"Query -> 1  rows 1  columns 1", "  table 1 x 1 x 256, 268 bytes, every cell ends with a zero",
          "  row 0: \"" + std::string(255, 'x') + "\""}},
        {"the database's error, per-cent signs kept", "SELECT * FROM \"100%s%d\"",
         {"Query -> 0  error 601  \"no such table: 100%s%d\"  rows -1  columns -1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = HostLines({{"ConnectDB"}, {"Query", c.sql}});
        // The extra line is ConnectDB's answer at index 0, which is why the loop compares from i +
        // 1. The size has to be asserted first, as the loop reads lines without a check of its
        // own.
        ASSERT_EQ(lines.size(), c.lines.size() + 1) << c.sql;
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i + 1], c.lines[i]);
    }
}

// Rows and columns hold the real 1 and 2 although the call answers 0, unlike a statement that
// fails, where both stay at -1. A caller can so tell a table that could not be sized from a query
// that did not run.
TEST_F(OrlemontHost, ATableTheHostWillNotSizeAnswers32835WithTheMessageLeft) {
    const auto lines = HostLines({{"ConnectDB"}, {"refuse-resize", "1"}, {"Query", "SELECT 1, 2"}});
    ExpectLine(lines, 2, "Query -> 0  error 32835  \"-\"  rows 1  columns 2");
}

TEST_F(OrlemontHost, QueryLeavesTheDatabaseOpenAndDisconnectDBClosesIt) {
    const auto lines = HostLines({{"open-files", "test.moxl"},
                                  {"ConnectDB"},
                                  {"Query", "SELECT 1"},
                                  {"open-files", "test.moxl"},
                                  {"DisconnectDB"},
                                  {"open-files", "test.moxl"},
                                  {"Query", "SELECT 1"}});
    ExpectLine(lines, 0, "open-files test.moxl 0");
    // A query that succeeds prints more than one line. Here it takes index 2 for the answer, 3 for
    // the table and 4 for row 0, so the second open-files is at 5, DisconnectDB at 6 and the last
    // open-files at 7.
    ExpectLine(lines, 5, "open-files test.moxl 1");
    ExpectLine(lines, 7, "open-files test.moxl 0");
    ExpectLine(lines, 8, "Query -> 0  " + std::string(kNotConnected) + "  rows -1  columns -1");
}

// The two codes separate a ProgID that the registry does not know from one that is registered but
// whose object cannot be created.
TEST_F(OrlemontHost, InitDispatchObjectRaisesItsTwoCodes) {
    const fs::path broken = work_ / "broken-class.reg";
    fs::copy_file(work_ / "registry.reg", broken, fs::copy_options::overwrite_existing);
    UseRegistryFile(broken.string());
    // A ProgID whose class no server offers.
    ASSERT_EQ(RegSetString(HKEY_CLASSES_ROOT, "QYTest.NoServer\\CLSID", "", "{6D1F0A52-4C1B-4E8E-9D0A-1F0000000001}"), 0);
    UseRegistry(broken);
    // All three calls share one run, so the test also shows that a raised error does not end the
    // host: the third step still attaches, and the exit code is still 0.
    const auto lines = HostLines({{"InitDispatchObject", "QYTest.Unknown"},
                                  {"InitDispatchObject", "QYTest.NoServer"},
                                  {"InitDispatchObject", "QYMOXL.IVEXAItems"}});
    ExpectLine(lines, 0, "InitDispatchObject raised 2001  \"Error!\\nFailed prog. ID lookup.\"");
    ExpectLine(lines, 1, "InitDispatchObject raised 2002  \"Error!\\nFailed to create dispatch.QYTest.NoServer\"");
    ExpectLine(lines, 2, "InitDispatchObject -> 1  attached");
}

TEST_F(OrlemontHost, WithoutTheProxyObjectTheProxyRowsAreNotConnected) {
    const fs::path noProxy = work_ / "no-proxy.reg";
    fs::copy_file(work_ / "registry.reg", noProxy, fs::copy_options::overwrite_existing);
    UseRegistryFile(noProxy.string());
    // Only this one ProgID is removed, with everything under it, so ConnectDB still finds the
    // other classes. The proxy rows are then expected to answer not connected, although ConnectDB
    // was called.
    ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "QYMOXL.IGelwick"), 0);
    UseRegistry(noProxy);
    const auto lines = HostLines({{"ConnectDB"}, {"DeleteProxyRow", "P"}});
    ExpectLine(lines, 1, "DeleteProxyRow -> 0  " + std::string(kNotConnected));
}

// Every step here prints exactly one line, so a line's index is the position of its step, with
// ConnectDB at 0. The rows go into the database the suite shares, so their names must not clash
// with those of other tests.
TEST_F(OrlemontHost, ServerAndProxyRowsRoundTrip) {
    const auto lines = HostLines({{"ConnectDB"},
                                  {"SetServerRow", "Round", "1", "Sim", "/lib/x.so", "/lib/xcfg.so"},
                                  {"GetServerRow", "Round"},
                                  {"SetServerRow", "Round", "0", "a", "b", "c"},
                                  {"GetServerRow", "Missing"},
                                  {"SetProxyRow", "Tank", "one", "two", "three %s"},
                                  {"GetProxyRow", "Tank"},
                                  {"DeleteProxyRow", "Tank"},
                                  {"GetProxyRow", "Tank"},
                                  {"DeleteServerRow", "Round"},
                                  {"GetServerRow", "Round"}});
    ExpectLine(lines, 1, "SetServerRow -> 1");
    ExpectLine(lines, 2, "GetServerRow -> 1  ServerFlag 1  Category \"Sim\"  LaunchPath \"/lib/x.so\"  ConfigToolPath \"/lib/xcfg.so\"");
    // Setting a row whose key exists is refused; it does not overwrite the values written by step
    // 1.
    ExpectLine(lines, 3, "SetServerRow -> 0  error 605  \"A row with these keys exists already.\"");
    ASSERT_GE(lines.size(), 11u);
    // Index 4 reads a server never written, 8 the proxy just deleted and 10 the server just
    // deleted. All three must give the same code, 603.
    for (std::size_t missing : {4u, 8u, 10u}) {
        EXPECT_NE(lines[missing].find("-> 0  error 603  "), std::string::npos) << lines[missing];
    }
    EXPECT_NE(lines[4].find("ServerFlag -1  Category \"\"  LaunchPath \"\"  ConfigToolPath \"\""), std::string::npos) << lines[4];
    ExpectLine(lines, 6, "GetProxyRow -> 1  Text1 \"one\"  Text2 \"two\"  Text3 \"three %s\"");
    ExpectLine(lines, 7, "DeleteProxyRow -> 1");
    ExpectLine(lines, 9, "DeleteServerRow -> 1");
}

// The rate is given as a real number and stored as a 32-bit integer. No server row named Devs is
// written first, so the device exports are also shown not to ask for one.
TEST_F(OrlemontHost, DeviceRowsTruncateTheRateAndRefuseOneThatDoesNotFit) {
    const auto lines = HostLines({{"ConnectDB"},
                                  {"SetDeviceRow", "PLC", "RTU", "1", "0", "250.9", "05", "Devs"},
                                  {"GetDeviceRow", "PLC", "Devs"},
                                  {"SetDeviceRow", "Neg", "RTU", "0", "0", "-7.9", "1", "Devs"},
                                  {"GetDeviceRow", "Neg", "Devs"},
                                  {"SetDeviceRow", "Big", "RTU", "0", "0", "3e9", "1", "Devs"},
                                  {"SetDeviceRow", "Low", "RTU", "0", "0", "-2147483649", "1", "Devs"},
                                  {"SetDeviceRow", "NaN", "RTU", "0", "0", "nan", "1", "Devs"},
                                  {"SetDeviceRow", "Edge", "RTU", "0", "0", "2147483647.5", "1", "Devs"},
                                  {"GetDeviceRow", "Big", "Devs"},
                                  {"DeleteDeviceRow", "Devs", "PLC"},
                                  {"GetDeviceRow", "PLC", "Devs"}});
    ExpectLine(lines, 1, "SetDeviceRow -> 1");
    ExpectLine(lines, 2, "GetDeviceRow -> 1  Protocol \"RTU\"  DeviceFlag2 1  DeviceFlag1 0  Rate 250  Address \"05\"");
    // Truncation goes towards zero, so -7.9 becomes -7; rounding down would give -8.
    ExpectLine(lines, 4, "GetDeviceRow -> 1  Protocol \"RTU\"  DeviceFlag2 0  DeviceFlag1 0  Rate -7  Address \"1\"");
    // 3e9 is above 2147483647, -2147483649 is one below the lowest value, and nan compares false
    // with every bound, so a range check has to be written to refuse it as well.
    for (std::size_t refused : {5u, 6u, 7u}) ExpectLine(lines, refused, "SetDeviceRow -> 0  " + std::string(kOverflow));
    // 2147483647.5 is above the largest integer but truncates to 2147483647, which fits. A check
    // against the largest integer before truncating would wrongly refuse it.
    ExpectLine(lines, 8, "SetDeviceRow -> 1");
    ASSERT_GE(lines.size(), 12u);
    EXPECT_NE(lines[9].find("GetDeviceRow -> 0  error 603"), std::string::npos) << "nothing was written: " << lines[9];
    // The delete takes the server before the device, while the get and set take the device first
    // and the server last. Both are plain texts, so only a test like this notices a swap.
    ExpectLine(lines, 10, "DeleteDeviceRow -> 1");
    EXPECT_NE(lines[11].find("GetDeviceRow -> 0  error 603"), std::string::npos) << lines[11];
}

TEST_F(OrlemontHost, ItemRowsKeepWhatTheCallerLeavesOut) {
    const auto lines = HostLines({{"ConnectDB"},
                                  {"SetDeviceRow", "Dev", "RTU", "0", "0", "100", "1", "Items"},
                                  {"SetItemRow", "Level", "4:1", "VT_R8", "1", "500", "2", "1.5", "1", "2.5", "1", "note",
                                   "1", "12", "1", "Dev", "Items"},
                                  {"GetItemRow", "Level", "Dev", "Items"},
                                  // Rate 0.0 and the values not present are not written; reading the row back
                                  // leaves the caller's ExtraValue2 and its flag, and says ExtraText and
                                  // BitCount are absent.
                                  {"SetItemRow", "Bare", "4:3", "VT_I2", "0", "0", "0", "9", "0", "9", "0", "other", "0",
                                   "99", "0", "Dev", "Items"},
                                  {"GetItemRow", "Bare", "Dev", "Items"},
                                  {"Query", "SELECT \"extra value 2\", \"extra value 1\", \"extra text\", \"bit count\" "
                                            "FROM items WHERE \"item name\" = 'Bare'"},
                                  {"SetItemRow", "Wide", "4:4", "VT_I2", "0", "250", "40000", "0", "0", "0", "0", "", "0",
                                   "0", "0", "Dev", "Items"},
                                  {"GetItemRow", "Wide", "Dev", "Items"},
                                  {"DeleteItemRow", "Items", "Dev", "Level"},
                                  {"GetItemRow", "Level", "Dev", "Items"}});
    ExpectLine(lines, 2, "SetItemRow -> 1");
    // Each optional value is followed by its present flag in the SetItemRow step: 1.5 with 1, 2.5
    // with 1, note with 1 and 12 with 1. All four must come back with the flag set.
    ExpectLine(lines, 3, "GetItemRow -> 1  Address \"4:1\"  NativeDataType \"VT_R8\"  ItemFlag 1  Rate 500  Access 2"
                         "  ExtraValue2 1.5 present 1  ExtraValue1 2.5 present 1  ExtraText \"note\" present 1"
                         "  BitCount 12 present 1");
    // ExtraValue1 is treated like ExtraValue2: value and flag both keep the caller's -1. For
    // ExtraText and BitCount the flag is set to 0 instead.
    ExpectLine(lines, 5, "GetItemRow -> 1  Address \"4:3\"  NativeDataType \"VT_I2\"  ItemFlag 0  Rate 0  Access 0"
                         "  ExtraValue2 -1 present -1  ExtraValue1 -1 present -1  ExtraText \"\" present 0"
                         "  BitCount -1 present 0");
    // Asks the table directly, since the row export alone cannot tell a null from a value it
    // skipped. The 9, 9, other and 99 passed with a flag of 0 must not have reached the columns.
    // The query's answer and table lines come first, at 6 and 7.
    ExpectLine(lines, 8, "  row 0: \"NULL\" \"NULL\" \"NULL\" \"NULL\"");
    // Access 40000 is the value that does not fit: a 16-bit integer ends at 32767. The rate of 250
    // is fine, and the read at index 10 shows that no part of the row was kept.
    ExpectLine(lines, 9, "SetItemRow -> 0  " + std::string(kOverflow));
    ASSERT_GE(lines.size(), 13u);
    EXPECT_NE(lines[10].find("GetItemRow -> 0  error 603"), std::string::npos) << "nothing was written: " << lines[10];
    ExpectLine(lines, 11, "DeleteItemRow -> 1");
    EXPECT_NE(lines[12].find("GetItemRow -> 0  error 603"), std::string::npos) << lines[12];
}

// The output holds 256 bytes with the closing zero, so 255 is the longest text that fits and 256
// the shortest that does not.
TEST_F(OrlemontHost, ATextLongerThanItsOutputIsNotCopied) {
    const std::string fits(255, 'f');
    const std::string tooLong(256, 'g');
    const auto lines = HostLines({{"ConnectDB"},
                                  {"SetProxyRow", "Long", fits, tooLong, "three"},
                                  {"GetProxyRow", "Long"}});
    ExpectLine(lines, 1, "SetProxyRow -> 1");
    // The set accepts the long text; only reading it back fails. Text1 is already filled in by
    // then, and Text2 and Text3 stay empty, so a caller must not take filled outputs as a sign of
    // success.
    ExpectLine(lines, 2, "GetProxyRow -> 0  error 2003  \"Error!\\nText2 is longer than 255 bytes.\"  Text1 \"" + fits +
                             "\"  Text2 \"\"  Text3 \"\"");
}

TEST_F(OrlemontHost, ConnectDBMovesOutOfACurrentDirectoryThatIsGone) {
    const fs::path gone = work_ / "gone";
    fs::create_directories(gone);
    // The shell enters the folder, removes it and starts the host from there, so the test's own
    // current directory never changes. The backslash before each semicolon makes the shell hand it
    // to the host as a step separator and not end the command.
    const std::string command = "cd " + qy::test::Quote(gone.string()) + " && rmdir " + qy::test::Quote(gone.string()) +
                                " && " + qy::test::Quote(QY_TEST_GRAPHLON_HOST) + " " + qy::test::Quote(QY_TEST_ORLEMONT) +
                                " cwd \\; ConnectDB \\; cwd \\; GetActiveMOXL >" + qy::test::Quote((work_ / "cwd.txt").string());
    // The parts are joined with &&, so 0 means that the folder was entered and removed and that
    // the host itself ended with 0.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto lines = Lines(qy::test::Slurp(work_ / "cwd.txt"));
    ExpectLine(lines, 0, "cwd (unreadable)");
    // Index 1 is ConnectDB's answer. The directory could not be read before it and is the root
    // after it, so the move happened inside ConnectDB.
    ExpectLine(lines, 2, "cwd /");
}

}  // namespace
}  // namespace qy::graphlonhost::test
