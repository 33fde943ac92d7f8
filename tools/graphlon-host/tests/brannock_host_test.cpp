// The Graphlon bridge through graphlon-host against the simulation server "WZ Test": sessions sharing one
// loaded server, the loading failures with their texts, tags from item rows, reads, writes and advises
// collected after their occurrences, the ends of sessions by the program and by the host, and the two
// database exports. The simulator's memory cells live as long as the server is initialised, so a value
// written in one session and read in another shows whether the server was terminated between them.
#include "tools/graphlon-host/tests/brannock_fixture.h"

namespace qy::graphlonhost::test {
namespace {

// Goes with answer 32804 when an identifier names nothing live: a number no session was given, a
// session that has ended, or an advise already given back.
constexpr const char* kInvalidHandle = "An invalid WZ Handle was specified.";
// Compared byte for byte, so the two spaces after the exclamation mark matter.
constexpr const char* kNullArguments = "Invalid procedure call!  One or more NULL input parameters.";

// An ASSERT in a void helper leaves only the helper, not the calling test. A run with too few
// lines therefore goes on to the next expectation, and a test that indexes lines itself needs its
// own size check first.
void ExpectLine(const std::vector<std::string>& lines, std::size_t index, const std::string& expected) {
    ASSERT_LT(index, lines.size()) << expected;
    EXPECT_EQ(lines[index], expected);
}

// The line, without its time, that begins with prefix at index.
void ExpectStart(const std::vector<std::string>& lines, std::size_t index, const std::string& prefix) {
    ASSERT_LT(index, lines.size()) << prefix;
    // For lines that end in a time, changing values or a text left open. A line shorter than the
    // prefix gives a shorter substring and simply fails the comparison.
    EXPECT_EQ(lines[index].substr(0, prefix.size()), prefix) << lines[index];
}

// Two sessions overlap on one server and a third starts after both have ended; the value left in
// the shared cell tells whether the simulator lived on. Each step here prints one line, so the
// index of a line is the index of its step.
TEST_F(BridgeHost, SessionsShareOneServerWhichTheLastEndTerminatesAndTheNextLoadsAgain) {
    // The operations use occurrences 1, 2 and 3, so no wait can be satisfied by an earlier
    // operation. The write of -1.9 is truncated by the VT_I4 item to -1, which differs from a
    // fresh cell's 0.
    const auto lines = Bridge({{"wzgn_initialize", "WZ Test", "s1"},
                               {"wzgn_initialize", "WZ Test", "s2"},
                               {"wzgn_create_tag", "s1", "Sim", "Cell", "t1"},
                               {"wzgn_write", "s1", "t1", "w", "1", "-1.9"},
                               {"wait", "1", "1"},
                               {"wzgn_service_write_callback", "s1", "w"},
                               {"wzgn_terminate", "s1"},
                               {"mapped", "libyarrock"},
                               {"wzgn_create_tag", "s2", "Sim", "Cell", "t2"},
                               {"wzgn_read", "s2", "t2", "r", "2"},
                               {"wait", "2", "1"},
                               {"wzgn_service_read_callback", "s2", "r"},
                               {"wzgn_terminate", "s2"},
                               {"mapped", "libyarrock"},
                               {"wzgn_initialize", "WZ Test", "s3"},
                               {"wzgn_create_tag", "s3", "Sim", "Cell", "t3"},
                               {"wzgn_read", "s3", "t3", "r", "3"},
                               {"wait", "3", "1"},
                               {"wzgn_service_read_callback", "s3", "r"},
                               {"wzgn_terminate", "s3"}});
    ExpectLine(lines, 0, "wzgn_initialize -> 0  id 1");
    ExpectLine(lines, 1, "wzgn_initialize -> 0  id 2");
    ExpectStart(lines, 5, "wzgn_service_write_callback -> 0  time ");
    ExpectLine(lines, 6, "wzgn_terminate -> 0");
    // Session s2 still holds the server, so the end of s1 must not unload the library.
    ExpectLine(lines, 7, "mapped libyarrock yes");
    // The cell kept the first session's value: the server was not terminated when that session ended.
    ExpectStart(lines, 11, "wzgn_service_read_callback -> 0  values [-1]  time ");
    ExpectLine(lines, 12, "wzgn_terminate -> 0");
    ExpectLine(lines, 13, "mapped libyarrock no");
    // Loaded and initialised again: a fresh simulator, its cells 0; identifiers are not handed out twice.
    ExpectLine(lines, 14, "wzgn_initialize -> 0  id 3");
    ExpectStart(lines, 18, "wzgn_service_read_callback -> 0  values [0]  time ");
    ExpectLine(lines, 19, "wzgn_terminate -> 0");
}

TEST_F(BridgeHost, LoadingFailuresAnswerWithTheirTexts) {
    // This file exists but cannot be loaded, unlike the path of "Gone" below, so the two give
    // different texts under the same answer 32800. The inner block closes the stream, which puts
    // the content on disk before the host runs.
    const fs::path notALibrary = work_ / "not-a-library.so";
    { std::ofstream(notALibrary) << "text\n"; }
    // Must come before the RegSetString calls: they change the registry in use, and the extra
    // servers would otherwise reach the registry the other tests share.
    OwnRegistry("loading");
    const std::string servers10 = "SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers\\";
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, servers10 + "Gone", "Launch", (work_ / "gone.so").string()), 0);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, servers10 + "Partial", "Launch", QY_TEST_LACKS_WAIT_FOR_GROUP), 0);
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, servers10 + "Text", "Launch", notALibrary.string()), 0);
    // The same library under a second name is initialised a second time in the process.
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, servers10 + "Twin", "Launch", QY_TEST_YARROCK), 0);
    // The name "s" is reused until an initialise succeeds, so the later terminate ends the session
    // of "WZ Test". A plain number such as 4242 can be given where a name could stand.
    const auto lines = Bridge({{"wzgn_initialize", "Nobody", "s"},
                               {"wzgn_initialize", "Gone", "s"},
                               {"wzgn_initialize", "Partial", "s"},
                               {"mapped", "lacks_several"},
                               {"wzgn_initialize", "Text", "s"},
                               {"wzgn_initialize", "WZ Test", "s"},
                               {"wzgn_initialize", "Twin", "t"},
                               {"wzgn_terminate", "s"},
                               {"wzgn_terminate", "4242"}});
    ExpectLine(lines, 0, Failed("wzgn_initialize", 32800,
                                "The server name may be invalid or you may not have the necessary permissions to access "
                                "the system registry."));
    ExpectLine(lines, 1, Failed("wzgn_initialize", 32800, "The registered path for the server is invalid."));
    ExpectLine(lines, 2, Failed("wzgn_initialize", 32800, "The specified server does not support the required interface."));
    ExpectLine(lines, 3, "mapped lacks_several no");
    ExpectLine(lines, 4, Failed("wzgn_initialize", 32800, "Failed to load the requested server dll."));
    // The four failures before it used up no identifier: the first session that succeeds is still
    // number 1.
    ExpectLine(lines, 5, "wzgn_initialize -> 0  id 1");
    // The server's own text for its status, not the bridge's wording of it.
    ExpectStart(lines, 6, "wzgn_initialize -> 32809  error \"");
    // The next line indexes directly, and a failed check inside ExpectStart would not have stopped
    // the test.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[6].find("The WZK server has already been initialized."), std::string::npos) << lines[6];
    // The refused second initialisation leaves the first session usable and able to end normally.
    ExpectLine(lines, 7, "wzgn_terminate -> 0");
    ExpectLine(lines, 8, Failed("wzgn_terminate", 32804, kInvalidHandle));
}

TEST_F(BridgeHost, TagsComeFromItemRows) {
    // The names "Zero" and "Bogus" have rows the fixture altered by SQL, to a count of 0 and an
    // unknown type name; "Missing" has no row at all.
    const auto lines = Bridge({{"wzgn_initialize", "WZ Test", "s1"},
                               {"wzgn_initialize", "WZ Test", "s2"},
                               {"wzgn_create_tag", "s1", "Sim", "Cell", "a"},
                               {"wzgn_create_tag", "s1", "Sim", "Cell", "b"},
                               {"wzgn_create_tag", "s2", "Sim", "Cell", "c"},
                               {"wzgn_create_tag", "s1", "Sim", "Zero", "x"},
                               {"wzgn_create_tag", "s1", "Sim", "Bogus", "x"},
                               {"wzgn_create_tag", "s1", "Sim", "Missing", "x"},
                               {"wzgn_create_tag", "s1", "Sim", "Text", "x"},
                               {"wzgn_create_tag", "77", "Sim", "Cell", "x"},
                               {"wzgn_read", "s1", "999", "r", "1"}});
    ASSERT_EQ(lines.size(), 11u);
    const std::string first = lines[2];
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // line begins with this text.
    EXPECT_EQ(first.rfind("wzgn_create_tag -> 0  tag ", 0), 0u) << first;
    EXPECT_EQ(lines[3], first) << "the same names in one session give the same point";
    EXPECT_EQ(lines[4].rfind("wzgn_create_tag -> 0  tag ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4], first) << "another session makes a point of its own";
    // A count of 0 and an unknown type name are both refused with 32819, as unusable rows; a row
    // that does not exist gives 32804.
    ExpectStart(lines, 5, "wzgn_create_tag -> 32819  error \"");
    ExpectStart(lines, 6, "wzgn_create_tag -> 32819  error \"");
    ExpectStart(lines, 7, "wzgn_create_tag -> 32804  error \"");
    // A type whose values no double can carry is refused before any point is made.
    ExpectLine(lines, 8, Failed("wzgn_create_tag", 32822, "The type conversion is not supported for the specified I/O point."));
    // The same number as for the missing row, so the text is compared too: here it is the session,
    // 77, that is unknown.
    ExpectLine(lines, 9, Failed("wzgn_create_tag", 32804, kInvalidHandle));
    ExpectStart(lines, 10, "wzgn_read -> 32835  error \"");
}

TEST_F(BridgeHost, ValuesAreConvertedBetweenDoublesAndTheItemsType) {
    // Integers are truncated toward zero, so 1.9 gives 1 and -1.9 gives -1. 4294967295 is 2^32-1,
    // which would come back as -1 if the unsigned cell were read as signed. 0.1 is stored as the
    // nearest 32-bit float, and widening that to a double shows 0.10000000149011612.
    const struct {
        const char* item;
        const char* written;
        const char* read;
    } cases[] = {
        {"Cell", "1.9", "1"},
        {"Cell", "-1.9", "-1"},
        {"Cell", "1e300", "0"},  // beyond 64 bits: -2^63, whose low 32 bits are 0
        {"Unsigned", "4294967295", "4294967295"},
        {"Real", "0.1", "0.10000000149011612"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.written);
        // Every case is a host run of its own, so no value carries over from the case before. The
        // write is waited for and collected before the read starts; without that order the read
        // could see the old cell.
        const auto lines = Bridge({{"wzgn_initialize", "WZ Test", "s"},
                                   {"wzgn_create_tag", "s", "Sim", c.item, "t"},
                                   {"wzgn_write", "s", "t", "w", "1", c.written},
                                   {"wait", "1", "1"},
                                   {"wzgn_service_write_callback", "s", "w"},
                                   {"wzgn_read", "s", "t", "r", "2"},
                                   {"wait", "2", "1"},
                                   {"wzgn_service_read_callback", "s", "r"}});
        ExpectStart(lines, 4, "wzgn_service_write_callback -> 0  time ");
        // The closing bracket belongs to the prefix, so an expected 1 does not also accept 10 or
        // 1.5.
        ExpectStart(lines, 7, "wzgn_service_read_callback -> 0  values [" + std::string(c.read) + "]  time ");
    }
}

TEST_F(BridgeHost, AWriteWithTheWrongCountStartsNothing) {
    // The item holds one value and the write brings two. The later read and its wait give a
    // wrongly started write time to show itself before occurrence 1 is counted.
    const auto lines = Bridge({{"wzgn_initialize", "WZ Test", "s"},
                               {"wzgn_create_tag", "s", "Sim", "Cell", "t"},
                               {"wzgn_write", "s", "t", "w", "1", "5,6"},
                               {"wzgn_read", "s", "t", "r", "2"},
                               {"wait", "2", "1"},
                               {"fired", "1"},
                               {"wzgn_service_read_callback", "s", "r"}});
    // The prefix stops before any quotation mark, so the test pins the answer but not what the
    // error string holds.
    ExpectStart(lines, 2, "wzgn_write -> 32800  error ");
    ExpectLine(lines, 5, "fired 1 0");
    // The second proof that nothing was written: the cell holds neither 5 nor 6 but its initial 0.
    ExpectStart(lines, 6, "wzgn_service_read_callback -> 0  values [0]  time ");
}

TEST_F(BridgeHost, AReadIsCollectedOnceAndARefusedResizeLeavesItCollectable) {
    // One read, three attempts to collect it: the first meets the refused resize, the second
    // succeeds, the third finds the read gone. Freeing the read before the values are safely in
    // the caller's array would make the second attempt fail.
    const auto lines = Bridge({{"wzgn_initialize", "WZ Test", "s"},
                               {"wzgn_create_tag", "s", "Sim", "Cell", "t"},
                               {"wzgn_read", "s", "t", "r", "1"},
                               {"wait", "1", "1"},
                               {"refuse-resize", "1"},
                               {"wzgn_service_read_callback", "s", "r"},
                               {"wzgn_service_read_callback", "s", "r"},
                               {"wzgn_service_read_callback", "s", "r"}});
    ExpectStart(lines, 5, "wzgn_service_read_callback -> 32835  error \"");
    ExpectStart(lines, 6, "wzgn_service_read_callback -> 0  values [0]  time ");
    ExpectStart(lines, 7, "wzgn_service_read_callback -> 32804  error \"");
}

TEST_F(BridgeHost, AnAdviseIsCollectedByItsOccurrencesAndReportsItsEnd) {
    // The variable "a" carries the advise identifier from step to step, and the steps rely on the
    // bridge setting it to 0 at the end. Two occurrences are awaited so that values have arrived
    // before the first collection.
    const auto lines = Bridge({{"wzgn_initialize", "WZ Test", "s"},
                               {"wzgn_create_tag", "s", "Sim", "Slope", "t"},
                               {"wzgn_start_advise", "s", "t", "a", "20", "0", "7"},
                               {"wait", "7", "2"},
                               {"wzgn_service_advise_callback", "s", "a"},
                               {"wzgn_start_advise", "s", "t", "a", "20", "0", "7"},
                               {"wzgn_stop_advise", "s", "a"},
                               {"wzgn_start_advise", "s", "t", "a", "20", "0", "7"},
                               {"wzgn_service_advise_callback", "s", "a"},
                               {"wzgn_stop_advise", "s", "1"}});
    // Guards the direct use of lines[7] below.
    ASSERT_EQ(lines.size(), 10u);
    ExpectLine(lines, 2, "wzgn_start_advise -> 0  exists -1  advise 1");
    ExpectStart(lines, 4, "wzgn_service_advise_callback -> 0  ended -1  values [");
    // Starting again with a live identifier makes no second advise: the answer reports that it
    // exists and keeps number 1.
    ExpectLine(lines, 5, "wzgn_start_advise -> 0  exists 1  advise 1");
    // Stopping does not clear the identifier. The end is handed over by the next start or service
    // call, which is why the following start reports it instead of beginning a new advise.
    ExpectLine(lines, 6, "wzgn_stop_advise -> 0");
    // Ended: the last values once, the identifier given back.
    ExpectStart(lines, 7, "wzgn_start_advise -> 32768  error (untouched)  exists 1  values [");
    // The values in the list vary from run to run, so the identifier after them is searched for
    // separately.
    EXPECT_NE(lines[7].find("]  advise 0"), std::string::npos) << lines[7];
    // The variable is now 0, which names no advise, so the end is not reported a second time with
    // values.
    ExpectStart(lines, 8, Failed("wzgn_service_advise_callback", 32804, kInvalidHandle) + "  ended 1  advise 0");
    // The literal 1 was this advise's number, and it is no longer accepted after the end was
    // collected.
    ExpectLine(lines, 9, Failed("wzgn_stop_advise", 32804, kInvalidHandle));
}

// Compares a session ended by the program with one ended by the host's cleanup, both with an
// advise running. The program's ending leaves the advise's end to be collected; the cleanup does
// not.
TEST_F(BridgeHost, SessionsEndedWithOperationsInFlight) {
    const auto lines = Bridge({{"wzgn_initialize", "WZ Test", "s"},
                               {"wzgn_create_tag", "s", "Sim", "Slope", "t"},
                               {"wzgn_start_advise", "s", "t", "a", "20", "0", "7"},
                               {"wzgn_read", "s", "t", "r", "8"},
                               {"wzgn_terminate", "s"},
                               // The advise's end is still reported after its session ended.
                               {"wzgn_service_advise_callback", "s", "a"},
                               {"wzgn_service_read_callback", "s", "r"},
                               {"wzgn_initialize", "WZ Test", "h"},
                               {"wzgn_create_tag", "h", "Sim", "Slope", "u"},
                               {"wzgn_start_advise", "h", "u", "b", "20", "0", "9"},
                               {"wait", "9", "1"},
                               // The host ends both sessions: the ended one answers 32804 and touches nothing.
                               {"run-cleanups", "2"},
                               {"wzgn_service_advise_callback", "h", "b"},
                               {"wzgn_terminate", "h"},
                               {"mapped", "libyarrock"},
                               {"wzgn_initialize", "WZ Test", "n"}});
    ExpectLine(lines, 4, "wzgn_terminate -> 0");
    ExpectStart(lines, 5, "wzgn_service_advise_callback -> 0  ended 1  values [");
    // Unlike the advise, a read still uncollected when its session ends is gone and cannot be
    // collected afterwards.
    ExpectStart(lines, 6, Failed("wzgn_service_read_callback", 32804, kInvalidHandle));
    ExpectLine(lines, 7, "wzgn_initialize -> 0  id 2");
    // Two cleanups run although the first session had already been terminated, so a cleanup must
    // cope with a session that no longer exists.
    ExpectLine(lines, 11, "run-cleanups 2: 2 called");
    ExpectStart(lines, 12, Failed("wzgn_service_advise_callback", 32804, kInvalidHandle) + "  ended 1  advise 0");
    ExpectLine(lines, 13, Failed("wzgn_terminate", 32804, kInvalidHandle));
    // The cleanup did what a terminate does for the last session, unloading the library; the next
    // initialise loads it again and continues the numbering with 3.
    ExpectLine(lines, 14, "mapped libyarrock no");
    ExpectLine(lines, 15, "wzgn_initialize -> 0  id 3");
}

TEST_F(BridgeHost, EveryPointerIsChecked) {
    const auto lines = Bridge({{"wzgn_initialize", "WZ Test", "s"},
                               {"wzgn_create_tag", "s", "Sim", "Cell", "t"},
                               {"null-arguments", "s", "t"}});
    ASSERT_GT(lines.size(), 3u);
    // The first two lines belong to initialise and create_tag, and the last two are the exceptions
    // checked below. With 10 lines, the loop covers 2 to 7.
    for (std::size_t i = 2; i + 2 < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(" -> 32800  error \"" + std::string(kNullArguments) + "\""), std::string::npos) << lines[i];
    }
    // With no error string to write to, the call cannot deliver the null-argument text, so another
    // answer and an empty text are expected.
    ExpectLine(lines, lines.size() - 2, "wzgn_terminate error -> 32804  error \"\"");
    ExpectLine(lines, lines.size() - 1, "wzgn_active_moxl path -> 32800");
}

TEST_F(BridgeHost, TheActiveDatabaseAndQueriesIntoTextTables) {
    const std::string path = (work_ / "test.moxl").string();
    // Longer than the 256 bytes of a table cell, to show where a text is cut.
    const std::string longText(300, 'x');
    const auto lines = Bridge({{"wzgn_active_moxl"},
                               {"wzgn_query", "SELECT 1, NULL UNION ALL SELECT 'ab', 2.5 UNION ALL SELECT '" + longText + "', 3"},
                               {"refuse-resize", "1"},
                               {"wzgn_query", "SELECT 1"},
                               {"wzgn_query", "SELECT * FROM nothing"}});
    // The block is 4 bytes longer than the path and its last byte is the path's last character, so
    // no zero follows the text. A path of 20 characters gives a block of 24 bytes.
    ExpectLine(lines, 0, "wzgn_active_moxl -> 0  \"" + path + "\"  block " + std::to_string(path.size() + 4) +
                             " bytes, last byte " + std::to_string(static_cast<int>(path.back())));
    ExpectLine(lines, 1, "wzgn_query -> 0  rows 3  columns 2");
    // 3 rows by 2 columns by 256 bytes are 1536, and 12 more make 1548. The 300-character text
    // fills its cell entirely, leaving no room for a closing zero, so a reader must stop at 256.
    ExpectLine(lines, 2, "  table 3 x 2 x 256, 1548 bytes, a cell without a zero at its end");
    // A database NULL arrives as the word NULL, and numbers arrive as text; the table alone cannot
    // tell a NULL from a text that says so.
    ExpectLine(lines, 3, "  row 0: \"1\" \"NULL\"");
    ExpectLine(lines, 4, "  row 1: \"ab\" \"2.5\"");
    ExpectLine(lines, 5, "  row 2: \"" + std::string(256, 'x') + "\" \"3\"");
    // The counts are already set when the table cannot be resized, so a caller must go by the
    // answer and not by the counts.
    ExpectLine(lines, 7, Failed("wzgn_query", 32835, "Memory allocation has failed.") + "  rows 1  columns 1");
    ExpectStart(lines, 8, "wzgn_query -> 32800  error \"");
}

TEST_F(BridgeHost, WithoutAnActiveDatabaseNothingOpens) {
    // Taken before the value is deleted, so that the shared registry keeps its active database for
    // the other tests.
    OwnRegistry("no-active");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", 0, KEY_ALL_ACCESS, &key), 0);
    ASSERT_EQ(RegDeleteValue(key, "Active MOXL"), 0);
    RegCloseKey(key);
    const std::string text = "Could not access/read a valid active moxl file from the system registry.";
    const auto lines = Bridge({{"wzgn_active_moxl"}, {"wzgn_query", "SELECT 1"}, {"wzgn_initialize", "WZ Test", "s"}});
    // The missing value is no error for this export: it answers 0 and prints no path or block.
    ExpectLine(lines, 0, "wzgn_active_moxl -> 0");
    // Counts of -1 mark a query that never reached a database, unlike the 1 and 1 of a query whose
    // table could not be resized.
    ExpectLine(lines, 1, Failed("wzgn_query", 12, text) + "  rows -1  columns -1");
    // The server is still registered in the copy, so this failure comes from the missing database
    // alone.
    ExpectLine(lines, 2, Failed("wzgn_initialize", 12, text));
}

}  // namespace
}  // namespace qy::graphlonhost::test
