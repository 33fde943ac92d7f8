// The Pontrel proxy through graphlon-host against the simulation server "WZ Test" started from its row's
// launch path, on both host paths: the stand-in of Pontrel's run-time database reporting Graphlon (values
// collected from the value queue and the last-error record) or Pontrel (records and messages it was handed,
// byte for byte). What the server received is read from the server itself, past the proxy.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/graphlon-host/tests/brannock_fixture.h"

namespace qy::graphlonhost::test {
namespace {

constexpr std::uint32_t kFinal = 0x00C98000u;
constexpr std::uint32_t kTagFailure = 0xFFFD802Bu;

// What the host received for one tag: from the value queue, or from one record of Pontrel's input queue.
struct Entry {
    std::int32_t id = 0;
    double value = 0;
    std::uint32_t status = 0;
    std::string text;   // a text record's text (Pontrel)
    std::string bytes;  // the record as handed over, by field, its time left out (Pontrel)
};

bool IsValue(const Entry& e) { return e.status == 0 || e.status == 32807; }  // 32807: delivered late

// The bracketed list after "name [" in line.
std::vector<std::string> List(const std::string& line, const std::string& name) {
    const std::size_t start = line.find("  " + name + " [");
    if (start == std::string::npos) return {};
    const std::size_t open = start + name.size() + 4;
    std::vector<std::string> items;
    std::stringstream in(line.substr(open, line.find(']', open) - open));
    for (std::string item; std::getline(in, item, ',');) items.push_back(item.substr(item.find_first_not_of(' ')));
    return items;
}

std::string Field(const std::string& line, const std::string& name) {
    const std::size_t start = line.find("  " + name + " ");
    if (start == std::string::npos) return "";
    const std::size_t from = start + name.size() + 3;
    return line.substr(from, line.find("  ", from) - from);
}

// The two ways a value reaches the host, as steps of graphlon-host and the reading of what they print.
struct HostPath {
    bool pontrel;
    const char* name;

    std::vector<std::string> Choose() const { return {"pnrt-host", pontrel ? "pontrel" : "graphlon"}; }
    // Waits until count values and failures were delivered in all.
    std::vector<std::string> Wait(int count) const {
        return pontrel ? std::vector<std::string>{"pnrt-wait", std::to_string(count)}
                       : std::vector<std::string>{"wait", "21", std::to_string(count)};
    }
    std::vector<std::string> Collect() const { return {pontrel ? "pnrt-records" : "TransferToGN"}; }
    std::vector<std::string> Failure() const { return {pontrel ? "pnrt-messages" : "SrvErrToGN"}; }

    // The entries the collecting step printed, from line first on.
    std::vector<Entry> Entries(const std::vector<std::string>& lines, std::size_t first) const {
        std::vector<Entry> entries;
        if (!pontrel) {
            EXPECT_LT(first, lines.size());
            if (first >= lines.size()) return entries;
            const auto ids = List(lines[first], "ids"), values = List(lines[first], "values"),
                       statuses = List(lines[first], "statuses");
            EXPECT_EQ(ids.size(), values.size());
            EXPECT_EQ(ids.size(), statuses.size());
            for (std::size_t i = 0; i < std::min({ids.size(), values.size(), statuses.size()}); ++i) {
                entries.push_back({std::stoi(ids[i]), std::stod(values[i]),
                                   static_cast<std::uint32_t>(std::stoul(statuses[i], nullptr, 16)), "", ""});
            }
            return entries;
        }
        for (std::size_t i = first; i < lines.size() && lines[i].rfind("record ", 0) == 0; ++i) {
            const std::string& line = lines[i];
            const std::string all = line.substr(line.find("bytes ") + 6);
            std::vector<std::string> groups;
            std::stringstream in(all.substr(0, all.find("  ")));
            for (std::string group; in >> group;) groups.push_back(group);
            EXPECT_EQ(groups.size(), 6u) << line;
            if (groups.size() == 6u) groups[3] = "-";
            std::string bytes;
            for (const auto& g : groups) bytes += (bytes.empty() ? "" : " ") + g;
            const std::string text = Field(line, "text");
            entries.push_back({std::stoi(Field(line, "tag")), std::stod(Field(line, "value")),
                               static_cast<std::uint32_t>(std::stoul(Field(line, "status"), nullptr, 16)),
                               text.size() >= 2 ? text.substr(1, text.size() - 2) : "", bytes});
        }
        return entries;
    }
};

constexpr HostPath kPaths[] = {{false, "Graphlon"}, {true, "Pontrel"}};

std::map<std::int32_t, std::vector<Entry>> ByTag(const std::vector<Entry>& entries) {
    std::map<std::int32_t, std::vector<Entry>> tags;
    for (const Entry& e : entries) tags[e.id].push_back(e);
    return tags;
}

std::size_t Values(const std::vector<Entry>& entries) {
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), IsValue));
}

class ProxyHost : public BridgeHost {
protected:
    static void SetUpTestSuite() {
        BridgeHost::SetUpTestSuite();
        const fs::path notALibrary = work_ / "not-a-library.so";
        { std::ofstream(notALibrary) << "text\n"; }
        const std::vector<std::vector<std::string>> setup = {
            {"server", "add", "Broken", "--launch", notALibrary.string()},
            {"server", "add", "Second", "--launch", QY_TEST_RUDLOW},
            // A device polled once an hour: a tag that takes its rate shows one value at most.
            {"device", "add", "WZ Test", "Slow", "--resource", "Thread 1", "--rate", "3600000"},
            {"item", "add", "WZ Test", "Slow", "Fast", "--address", "INT32:7", "--type", "VT_I4", "--rate", "20"},
            {"item", "add", "WZ Test", "Slow", "Quiet", "--address", "INT32:7", "--type", "VT_I4", "--rate", "20",
             "--on-change"},
            {"item", "add", "WZ Test", "Slow", "Inherit", "--address", "INT32:7", "--type", "VT_I4", "--rate", "0"},
            {"item", "add", "WZ Test", "Slow", "Negative", "--address", "INT32:7", "--type", "VT_I4"},
            // Cells that only writes change, advised on change.
            {"item", "add", "WZ Test", "Sim", "Changes", "--address", "INT32:8", "--type", "VT_I4", "--access", "2",
             "--rate", "20", "--on-change"},
            {"item", "add", "WZ Test", "Sim", "Out", "--address", "INT32:9", "--type", "VT_I4", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Word", "--address", "INT32:10", "--type", "VT_UI4", "--access", "2",
             "--rate", "20", "--on-change"},
        };
        for (const auto& args : setup) ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, args).exit, 0) << args[2];
        const std::string sql = "UPDATE items SET rate = -5 WHERE \"item name\" = 'Negative';";
        ASSERT_EQ(Exec("sqlite3", {(work_ / "test.moxl").string(), sql}).exit, 0);
    }

    // graphlon-host with the proxy; the output lines of a run that must have gone through.
    static std::vector<std::string> Proxy(const Steps& steps) {
        const Outcome run = Host(steps, QY_TEST_GELWICK);
        EXPECT_EQ(run.exit, 0) << run.err;
        return Lines(run.out);
    }
};

TEST_F(ProxyHost, ReadableTagsAreAdvisedWithTheRowsRateAndOnChangeAndFailedTagsReportTheirStatus) {
    for (const HostPath& path : kPaths) {
        SCOPED_TRACE(path.name);
        // The caller's on-change flags are the opposite of the rows': the rows' must win.
        const auto lines = Proxy({path.Choose(),
                                  {"ProxyInitServer", "WZ Test", "1",
                                   "Slow/Fast/0/0/1/1,Slow/Quiet/0/0/2/0,Slow/Inherit/0/0/3/1,Slow/Negative/0/0/4/1,"
                                   "Sim/Out/0/1/5,Sim/Bogus/0/0/6,Sim/Missing/0/0/7",
                                   "21", "22"},
                                  path.Wait(12),
                                  {"ShutdownServer", "1", "0"},
                                  path.Collect()});
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[1], "ProxyInitServer -> 1");
        EXPECT_EQ(lines[2].find("timed out"), std::string::npos) << lines[2];
        // Pontrel gives no handle for the name: the proxy leaves it alone.
        EXPECT_EQ(lines[3], std::string("ShutdownServer -> 1  name \"") + (path.pontrel ? "?" : "WZ Test") + "\"  remaining 0");
        auto tags = ByTag(path.Entries(lines, 4));

        // An unknown type and a missing item row: one failure record each, value 0.
        ASSERT_EQ(tags[6].size(), 1u);
        EXPECT_EQ(tags[6][0].status, 0xFFFD8026u);
        EXPECT_EQ(tags[6][0].value, 0.0);
        ASSERT_EQ(tags[7].size(), 1u);
        EXPECT_EQ(tags[7][0].status, 0xFFFD8020u);
        // A write-only tag is not advised and reports nothing.
        EXPECT_EQ(tags.count(5), 0u);
        // Fast is polled every 20 ms although its caller asked for changes only; Quiet, on change by its row,
        // shows its unchanging cell once; Inherit and Negative take the device's hour.
        EXPECT_GE(Values(tags[1]), 3u);
        EXPECT_EQ(Values(tags[2]), 1u);
        EXPECT_LE(Values(tags[3]), 1u);
        EXPECT_LE(Values(tags[4]), 1u);
        // Each advise ends with its final completion, once, as a warning of class word 0x00C9.
        for (std::int32_t id = 1; id <= 4; ++id) {
            SCOPED_TRACE(id);
            ASSERT_FALSE(tags[id].empty());
            EXPECT_EQ(tags[id].back().status, kFinal);
            EXPECT_EQ(std::count_if(tags[id].begin(), tags[id].end(), [](const Entry& e) { return e.status == kFinal; }), 1);
        }
        if (path.pontrel) {
            // tag id, value kind 0, value 0.0, (time), host status, 0x8000; little-endian.
            EXPECT_EQ(tags[6][0].bytes, "06000000 0000 0000000000000000 - 2680fdff 0080");
            EXPECT_EQ(tags[7][0].bytes, "07000000 0000 0000000000000000 - 2080fdff 0080");
            EXPECT_EQ(tags[2].back().bytes, "02000000 0000 0000000000000000 - 0080c900 0080");
        }
    }
}

TEST_F(ProxyHost, LaunchFailuresPostOneNoticeAndAFailureRecordPerTag) {
    const struct {
        const char* server;
        bool noDatabase;
        const char* text;  // the notice's text, or its start
        std::uint32_t status;
    } cases[] = {
        {"WZ Test", true, "Unable to connect to configuration database", 0xFFFD8040u},
        {"Nowhere", false, "Nowhere server failed to launch", 0xFF378040u},
        {"Broken", false, "System error, ", 0xFFFD8044u},
    };
    for (const auto& c : cases) {
        for (const HostPath& path : kPaths) {
            SCOPED_TRACE(std::string(c.server) + " " + path.name);
            if (c.noDatabase) {
                OwnRegistry("no-database");
                HKEY key = nullptr;
                ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", 0, KEY_ALL_ACCESS, &key), 0);
                ASSERT_EQ(RegDeleteValue(key, "Active MOXL"), 0);
                RegCloseKey(key);
            }
            const auto lines = Proxy({path.Choose(),
                                      {"ProxyInitServer", c.server, "1", "Sim/Cell/0/0/8,Sim/Cell/0/0/9", "21", "22"},
                                      {"fired", "21"},
                                      {"fired", "22"},
                                      path.Failure(),
                                      path.Collect()});
            UseRegistry(work_ / "registry.reg");
            UseRegistryFile((work_ / "registry.reg").string());
            ASSERT_GE(lines.size(), 6u);
            EXPECT_EQ(lines[1], "ProxyInitServer -> 0");
            // A record fires the value occurrence (Graphlon); the notice fires none.
            EXPECT_EQ(lines[2], path.pontrel ? "fired 21 0" : "fired 21 2");
            EXPECT_EQ(lines[3], "fired 22 0");
            char status[16];
            std::snprintf(status, sizeof status, "0x%08X", c.status);
            if (path.pontrel) {
                EXPECT_EQ(lines[4].rfind(std::string("message 0: \"") + c.text, 0), 0u) << lines[4];
                EXPECT_EQ(Field(lines[4], "flag"), "0x00008000");
            } else {
                EXPECT_EQ(lines[4].rfind(std::string("SrvErrToGN -> 0  source \"") + c.server + "\"  message \"" + c.text, 0), 0u)
                    << lines[4];
                EXPECT_EQ(Field(lines[4], "status"), status);
            }
            const auto entries = path.Entries(lines, 5);
            ASSERT_EQ(entries.size(), 2u);
            for (std::size_t i = 0; i < 2; ++i) {
                // Each tag by its position in the caller's tables.
                EXPECT_EQ(entries[i].id, static_cast<std::int32_t>(i));
                EXPECT_EQ(entries[i].status, kTagFailure);
                if (path.pontrel) {
                    EXPECT_EQ(entries[i].bytes, "0" + std::to_string(i) + "000000 0000 0000000000000000 - 2b80fdff 0080");
                }
            }
        }
    }
}

TEST_F(ProxyHost, ShutdownOfOneAllUnknownAndNoneAndTheCollectingExportsBeforeAnything) {
    const auto lines = Proxy({{"pnrt-host", "graphlon"},
                              {"TransferToGN"},
                              {"SrvErrToGN"},
                              {"ShutdownServer", "0", "1"},
                              {"ShutdownServer", "5", "0"},
                              // No tags: the library is loaded, the server never initialised.
                              {"ProxyInitServer", "Second", "2", "", "21", "22"},
                              {"ProxyInitServer", "WZ Test", "1", "Sim/Cell/0/0/9", "21", "22"},
                              {"ShutdownServer", "1", "0"},
                              {"mapped", "libyarrock"},
                              {"ShutdownServer", "2", "0"},
                              {"SrvErrToGN"},
                              {"fired", "22"},
                              {"mapped", "librudlow"},
                              {"ProxyInitServer", "WZ Test", "3", "Sim/Cell/0/0/9", "21", "22"},
                              {"ShutdownServer", "0", "1"},
                              {"ShutdownServer", "3", "0"}});
    const std::vector<std::string> expected = {
        "pnrt-host graphlon",
        // Four handles of 4 bytes, each holding count 0.
        "TransferToGN -> 0  blocks 4 4 4 4  ids []  values []  statuses []  times []",
        "SrvErrToGN -> 0  source \"\"  message \"\"  status 0x00000000  flag 0  time 0.000",
        "ShutdownServer -> 1  name \"?\"  remaining 0",
        "ShutdownServer -> 0  name \"?\"  remaining -1",
        "ProxyInitServer -> 1",
        "ProxyInitServer -> 1",
        "ShutdownServer -> 1  name \"WZ Test\"  remaining 1",
        "mapped libyarrock no",
        // The server without tags answers its teardown with 32808 and keeps its library.
        "ShutdownServer -> 0  name \"Second\"  remaining -1",
        "",
        "fired 22 1",
        "mapped librudlow yes",
        "ProxyInitServer -> 1",
        "ShutdownServer -> 1  name \"?\"  remaining 0",
        "ShutdownServer -> 0  name \"?\"  remaining -1",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 10) {
            EXPECT_EQ(lines[i].rfind("SrvErrToGN -> 0  source \"Second\"  message \"Second server failed to shutdown\""
                                     "  status 0xFFFD8028  flag 0  time ", 0),
                      0u)
                << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected[i]) << i;
        }
    }
}

TEST_F(ProxyHost, WritesReachTheServerExactlyAndOnlyWhenTheyFitTheTag) {
    for (const HostPath& path : kPaths) {
        SCOPED_TRACE(path.name);
        const auto lines = Proxy({path.Choose(),
                                  {"ProxyInitServer", "WZ Test", "1", "Sim/Changes/0/2/10,Sim/Out/0/1/11,Sim/Word/1/2/12",
                                   "21", "22"},
                                  path.Wait(2),  // the first value of each cell advised on change
                                  // An unknown tag, -1.9 into VT_I4, 123 into a read/write tag, then texts of 3, 4
                                  // and 5 bytes for a tag of 4: only the second, from offset 3, fits.
                                  {"WriteToDevice", "1", "99,11,10,12,12,12", "7,-1.9,123,3,4,5", "0,0,0,1,1,1",
                                   "xyzabcdABCDE"},
                                  path.Wait(5),  // Out's write result, the changes of Changes and Word
                                  {"server-read", "WZ Test", "Sim", "INT32:9", "VT_I4"},
                                  {"server-read", "WZ Test", "Sim", "INT32:8", "VT_I4"},
                                  {"server-read", "WZ Test", "Sim", "INT32:10", "VT_UI4"},
                                  // Values shorter than the tag ids: nothing is written.
                                  {"WriteToDevice", "1", "11,10", "5", "0,0", ""},
                                  // A text reaching past the text block is skipped; the entry after it is written.
                                  {"WriteToDevice", "1", "12,11", "4,9", "1,0", "ab"},
                                  path.Wait(6),
                                  {"server-read", "WZ Test", "Sim", "INT32:9", "VT_I4"},
                                  {"server-read", "WZ Test", "Sim", "INT32:8", "VT_I4"},
                                  {"server-read", "WZ Test", "Sim", "INT32:10", "VT_UI4"},
                                  {"ShutdownServer", "1", "0"},
                                  path.Collect()});
        ASSERT_GE(lines.size(), 15u);
        EXPECT_EQ(lines[1], "ProxyInitServer -> 1");
        EXPECT_EQ(lines[3], "WriteToDevice -> 1");
        EXPECT_EQ(lines[5], "server-read INT32:9 -> 0  bytes ffffffff  value -1");
        EXPECT_EQ(lines[6], "server-read INT32:8 -> 0  bytes 7b000000  value 123");
        EXPECT_EQ(lines[7], "server-read INT32:10 -> 0  bytes 61626364  value 1684234849");
        EXPECT_EQ(lines[8], "WriteToDevice -> 32800");
        EXPECT_EQ(lines[9], "WriteToDevice -> 1");
        EXPECT_EQ(lines[11], "server-read INT32:9 -> 0  bytes 09000000  value 9");
        EXPECT_EQ(lines[12], "server-read INT32:8 -> 0  bytes 7b000000  value 123");
        EXPECT_EQ(lines[13], "server-read INT32:10 -> 0  bytes 61626364  value 1684234849");
        for (std::size_t wait : {2u, 4u, 10u}) EXPECT_EQ(lines[wait].find("timed out"), std::string::npos) << lines[wait];

        auto tags = ByTag(path.Entries(lines, 15));
        EXPECT_EQ(tags.count(99), 0u);
        // The write-only tag's results carry the values written; it was never advised, so no final completion.
        ASSERT_EQ(tags[11].size(), 2u);
        EXPECT_EQ(tags[11][0].value, -1.0);
        EXPECT_EQ(tags[11][1].value, 9.0);
        EXPECT_EQ(tags[11][0].status, 0u);
        EXPECT_EQ(tags[11][1].status, 0u);
        // A read/write tag's good write is silent: its advise shows the first value, the change, the end.
        ASSERT_EQ(tags[10].size(), 3u);
        EXPECT_EQ(tags[10][0].value, 0.0);
        EXPECT_EQ(tags[10][1].value, 123.0);
        EXPECT_EQ(tags[10][2].status, kFinal);
        // A text tag's value is its size; Pontrel gets the text itself beside the record.
        ASSERT_EQ(tags[12].size(), 3u);
        for (const Entry& e : tags[12]) EXPECT_EQ(e.value, 4.0);
        if (path.pontrel) {
            EXPECT_EQ(tags[12][0].text, "\\x00\\x00\\x00\\x00");
            EXPECT_EQ(tags[12][1].text, "abcd");
            EXPECT_EQ(tags[12][1].bytes, "0c000000 0100 0000000000001040 - 00000000 0080");
            EXPECT_EQ(tags[11][0].bytes, "0b000000 0000 000000000000f0bf - 00000000 0080");
        }
    }
}

TEST_F(ProxyHost, AProgramWithoutTheHostFunctionTableEndsAsAGraphlonHostAndRunsAsAPontrelHost) {
    const Steps start = {{"ProxyInitServer", "WZ Test", "1", "Sim/Out/0/1/9", "21", "22"}};
    const Outcome graphlon = Host(start, QY_TEST_GELWICK, QY_TEST_BARE_HOST);
    EXPECT_EQ(graphlon.exit, 1);
    EXPECT_NE(graphlon.err.find("Fatal Error"), std::string::npos) << graphlon.err;
    EXPECT_NE(graphlon.err.find("GRAPHLON.LIB was not called from a Graphlon process."), std::string::npos) << graphlon.err;
    EXPECT_EQ(graphlon.out.find("ProxyInitServer ->"), std::string::npos) << graphlon.out;

    // Pontrel's process: a write's result, a shutdown that has no name handle to write, and a failed
    // teardown posted as Pontrel's message rather than through an occurrence.
    const Outcome pontrel = Host({{"pnrt-host", "pontrel"},
                                  start[0],
                                  {"WriteToDevice", "1", "9", "-7.5", "0", ""},
                                  {"pnrt-wait", "1"},
                                  {"server-read", "WZ Test", "Sim", "INT32:9", "VT_I4"},
                                  {"ShutdownServer", "1", "0"},
                                  {"ShutdownServer", "1", "0"},
                                  {"ProxyInitServer", "Second", "2", "", "21", "22"},
                                  {"ShutdownServer", "2", "0"},
                                  {"pnrt-messages"}},
                                 QY_TEST_GELWICK, QY_TEST_BARE_HOST);
    EXPECT_EQ(pontrel.exit, 0) << pontrel.err;
    auto lines = Lines(pontrel.out);
    ASSERT_EQ(lines.size(), 10u) << pontrel.out;
    EXPECT_EQ(lines.back().rfind("message 0: \"Second server failed to shutdown\"  flag 0x00008000  time ", 0), 0u)
        << lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, (std::vector<std::string>{"pnrt-host pontrel", "ProxyInitServer -> 1", "WriteToDevice -> 1",
                                                "pnrt-wait 1", "server-read INT32:9 -> 0  bytes f9ffffff  value -7",
                                                "ShutdownServer -> 1  name \"?\"  remaining 0",
                                                "ShutdownServer -> 0  name \"?\"  remaining -1", "ProxyInitServer -> 1",
                                                "ShutdownServer -> 0  name \"?\"  remaining -1"}));
}

}  // namespace
}  // namespace qy::graphlonhost::test
