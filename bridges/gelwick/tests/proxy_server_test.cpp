// The proxy in this Graphlon process against the simulation server "WZ Test": the server registered from
// its library, a configuration database made by moxl-create with items over the simulator's cells, the
// proxy's values collected after their occurrences fired.
#include <string>
#include <vector>

#include "bridges/gelwick/gelwick_internal.h"
#include "bridges/gelwick/tests/proxy_fixture.h"
#include "hosts/binding/server_binding.h"

namespace qy::bridges::gelwick {
namespace {

using namespace test;

class ProxyServerTest : public ProxyFixture {
protected:
    static void SetUpTestSuite() {
        MakeWorkFolder("gelwick");
        const std::vector<std::vector<std::string>> setup = {
            {(work_ / "test.moxl").string()},
            {"server", "add", "WZ Test", "--launch", QY_TEST_YARROCK},
            {"server", "add", "Broken", "--launch", (work_ / "test.moxl").string()},
            {"resource", "add", "WZ Test", "Thread 1"},
            {"device", "add", "WZ Test", "Sim", "--resource", "Thread 1", "--rate", "50"},
            {"item", "add", "WZ Test", "Sim", "Cell", "--address", "INT32:3", "--type", "VT_I4", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Other", "--address", "INT32:4", "--type", "VT_I4", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Text", "--address", "INT32:5", "--type", "VT_BSTR", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Bogus", "--address", "INT32:6", "--type", "VT_I4", "--access", "2"},
        };
        ASSERT_EQ(Exec(QY_TEST_VEXA_HOST, {"register", QY_TEST_YARROCK}).exit, 0);
        for (const auto& args : setup) ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, args).exit, 0) << args[0];
        const std::string sql = "UPDATE items SET \"native data type\" = 'VT_BOGUS' WHERE \"item name\" = 'Bogus';";
        ASSERT_EQ(Exec("sqlite3", {(work_ / "test.moxl").string(), sql}).exit, 0);
        UseRegistryFile((work_ / "registry.reg").string());
    }
};

TEST_F(ProxyServerTest, TagsAreAdvisedAndFailedTagsReportTheirMappedStatus) {
    ASSERT_EQ(Init("WZ Test", 1, {{"Sim", "Cell", 0, kModeBoth, 10},
                                  {"Sim", "Other", 0, kModeWrite, 11},
                                  {"Sim", "Bogus", 0, kModeRead, 12},
                                  {"Sim", "Missing", 0, kModeRead, 13},
                                  {"Sim", "Text", 0, kModeRead, 14},
                                  {"Sim", "Cell", 0, kModeRead, 10}}),
              1);
    std::vector<Entry> failures;
    bool cellSeen = false;
    for (const Entry& e : Collect()) {
        if (e.status != 0 && e.status != 32807) failures.push_back(e);  // 32807: a value delivered late
        cellSeen = cellSeen || (e.id == 10 && e.status == 0);
    }
    // The start's failure records come before any value: unknown type, missing row, no conversion, and the
    // repeated id; the write-only tag reports nothing.
    ASSERT_GE(failures.size(), 4u);
    EXPECT_EQ(failures[0].id, 12);
    EXPECT_EQ(static_cast<std::uint32_t>(failures[0].status), 0xFFFD8026u);
    EXPECT_EQ(failures[1].id, 13);
    EXPECT_EQ(static_cast<std::uint32_t>(failures[1].status), 0xFFFD8020u);
    EXPECT_EQ(failures[2].id, 14);
    EXPECT_EQ(static_cast<std::uint32_t>(failures[2].status), 0xFFFD8036u);
    EXPECT_EQ(failures[3].id, 10);
    EXPECT_EQ(static_cast<std::uint32_t>(failures[3].status), 0xFFFD8020u);
    EXPECT_EQ(failures.size(), 4u);
    if (!cellSeen) WaitFor(10, 0);

    // Writes: -1.9 into the write-only tag truncates (its result is delivered with the written value), 70000
    // into the read/write one delivers nothing of the write and its advise shows the cell holding it; an
    // unknown tag id is skipped.
    GnHandle ids = Keep(Int32s({11, 99, 10}));
    GnHandle values = Keep(Doubles({-1.9, 5.0, 70000.0}));
    const std::uint8_t kinds[] = {0, 0, 0};
    ASSERT_EQ(WriteToDevice(1, ids, values, kinds, Keep(AZNewHandle(4))), 1);
    EXPECT_EQ(WaitFor(11, 0).value, -1.0);
    WaitFor(10, 0, 70000.0);

    GnHandle name = Keep(AZNewHandle(0));
    std::int32_t remaining = 9;
    ASSERT_EQ(ShutdownServer(1, name, 0, &remaining), 1);
    EXPECT_EQ(ReadHostString(name), "WZ Test");
    EXPECT_EQ(remaining, 0);
    // The advise's final completion, as a warning of class word 0x00C9.
    WaitFor(10, static_cast<std::int32_t>(0x00C98000u));
}

// Only modes 0 (read) and 2 (read/write) are advised; write-only and modes the host does not define
// report nothing at all. The teardown delivers each advise's final completion before it returns, so what
// was collected after it is everything the tags ever produced.
TEST_F(ProxyServerTest, OnlyTheReadableModesAreAdvised) {
    const struct {
        std::int16_t mode;
        bool advised;
    } cases[] = {{0, true}, {2, true}, {1, false}, {3, false}, {-1, false}};
    std::vector<TagRow> rows;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        rows.push_back({"Sim", "Cell", 0, cases[i].mode, static_cast<std::int32_t>(40 + i)});
    }
    ASSERT_EQ(Init("WZ Test", 8, rows), 1);
    std::int32_t remaining = 9;
    ASSERT_EQ(ShutdownServer(8, nullptr, 0, &remaining), 1);
    const std::vector<Entry> entries = Collect();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("mode " + std::to_string(cases[i].mode));
        std::size_t all = 0, ends = 0;
        for (const Entry& e : entries) {
            if (e.id != static_cast<std::int32_t>(40 + i)) continue;
            ++all;
            if (static_cast<std::uint32_t>(e.status) == 0x00C98000u) ++ends;
        }
        EXPECT_EQ(ends, cases[i].advised ? 1u : 0u);
        if (!cases[i].advised) {
            EXPECT_EQ(all, 0u);
        }
    }
}

// A host may end its process with a server still running: the server's threads go on delivering to the
// proxy while the exit handlers run, and the process still ends as the host asked, on either path.
TEST_F(ProxyServerTest, AHostEndingWithAServerRunningExitsAsAsked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool pontrel : {false, true}) {
        SCOPED_TRACE(pontrel ? "Pontrel" : "Graphlon");
        EXPECT_EXIT(
            {
                pnrt::SetPontrelHost(pontrel);
                if (Init("WZ Test", 9, {{"Sim", "Cell", 0, kModeRead, 1}}) != 1) std::exit(3);
                if (pontrel) {
                    if (!WaitForRecord([](const pnrt::QueuedRecord& r) { return r.record.tagId == 1; })) std::exit(4);
                } else {
                    WaitFor(1, 0);
                }
                fs::remove_all(work_);  // this child's own folder
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ProxyServerTest, LaunchFailuresAreNoticedWithTheirHostStatus) {
    std::int32_t status = 0;
    EXPECT_EQ(Init("Nowhere", 2, {{"Sim", "Cell", 0, kModeRead, 1}}), 0);
    EXPECT_EQ(LastMessage(&status), "Nowhere server failed to launch");
    EXPECT_EQ(static_cast<std::uint32_t>(status), 0xFF378040u);
    EXPECT_EQ(Init("Broken", 3, {{"Sim", "Cell", 0, kModeRead, 1}}), 0);
    EXPECT_EQ(LastMessage(&status).substr(0, 13), "System error,");
    EXPECT_EQ(static_cast<std::uint32_t>(status), 0xFFFD8044u);
    const auto records = Collect();
    ASSERT_EQ(records.size(), 2u);
    for (const Entry& e : records) EXPECT_EQ(static_cast<std::uint32_t>(e.status), 0xFFFD802Bu);
}

TEST_F(ProxyServerTest, ASecondStartUnderARunningIdIsRefused) {
    ASSERT_EQ(Init("WZ Test", 4, {{"Sim", "Cell", 0, kModeRead, 1}}), 1);
    std::int32_t status = 0;
    EXPECT_EQ(Init("WZ Test", 4, {{"Sim", "Cell", 0, kModeRead, 1}}), 0);
    EXPECT_EQ(LastMessage(&status), "WZ Test server failed to launch");
    EXPECT_EQ(static_cast<std::uint32_t>(status), 0xFFFD8029u);
    // The first still runs and shuts down.
    std::int32_t remaining = 9;
    EXPECT_EQ(ShutdownServer(4, nullptr, 0, &remaining), 1);
    EXPECT_EQ(remaining, 0);
}

// Waits for a Pontrel record of the tag whose text is text.
bool WaitForText(std::int32_t tagId, const std::string& text) {
    return WaitForRecord([&](const pnrt::QueuedRecord& r) {
        const std::int32_t id = r.record.tagId;
        return id == tagId && r.text == text;
    }).has_value();
}

TEST_F(ProxyServerTest, PontrelTextTagWritesOnlyATextOfExactLengthAtItsOffset) {
    pnrt::SetPontrelHost(true);
    ASSERT_EQ(Init("WZ Test", 5, {{"Sim", "Cell", 1, kModeBoth, 20}}), 1);
    // Texts of 3, 4 and 5 bytes back to back for a tag of 4 bytes: only the second is written, from offset 3.
    GnHandle ids = Keep(Int32s({20, 20, 20}));
    GnHandle values = Keep(Doubles({3.0, 4.0, 5.0}));
    GnHandle texts = Keep(AZNewHandle(0));
    ASSERT_EQ(CopyToHostString("xyzabcdABCDE", texts), 0);
    const std::uint8_t kinds[] = {1, 1, 1};
    ASSERT_EQ(WriteToDevice(5, ids, values, kinds, texts), 1);
    // The advise reads the cell back: the server holds exactly the four bytes written, reported with the
    // tag's size as the value.
    EXPECT_TRUE(WaitForText(20, "abcd"));
    for (const auto& r : pnrt::Records()) {
        const double value = r.record.value;
        const std::int16_t kind = r.record.valueKind;
        if (r.text == "abcd") {
            EXPECT_EQ(value, 4.0);
        }
        EXPECT_EQ(kind, 1);
        EXPECT_NE(r.text, "xyza");
        EXPECT_NE(r.text, "ABCD");
    }
    // Nothing reached the Graphlon side.
    EXPECT_TRUE(Collect().empty());
}

double refusalTime = 0.0;
double RefusalClock() { return refusalTime; }

// Another user of the server's library in this process ends the server under the proxy: its next WriteA
// is refused at once with the server's state, 32808, before any task exists. A Graphlon program hears it
// through the last-error record and the tag's error occurrence; Pontrel, whose process the Graphlon host
// functions would end, as an error message, with no occurrence, handle or record of the Graphlon side.
TEST_F(ProxyServerTest, AWriteTheServerRefusesReachesEachHostOnItsOwnPath) {
    struct Path {
        bool pontrel;
        double time;
    };
    constexpr std::int32_t kNotRunning = 32808;
    constexpr auto kNotRunningHost = static_cast<std::int32_t>(0xFFFD8028u);
    constexpr std::int32_t kServerId = 6;
    constexpr std::int32_t kTagId = 30;
    constexpr qy::host::EntryPoint kLifecycle[] = {qy::host::EntryPoint::InitializeVEXAServer,
                                                   qy::host::EntryPoint::TerminateVEXAServer,
                                                   qy::host::EntryPoint::ErrorMsg};
    SetHostClock(&RefusalClock);
    const struct SystemClockAfter {
        ~SystemClockAfter() { SetHostClock(nullptr); }
    } restore;
    for (const Path path : {Path{false, 3870000100.0}, Path{true, 3870000200.0}}) {
        SCOPED_TRACE(path.pontrel ? "Pontrel" : "Graphlon");
        refusalTime = path.time;
        pnrt::SetPontrelHost(path.pontrel);
        ASSERT_EQ(Init("WZ Test", kServerId, {{"Sim", "Other", 0, kModeWrite, kTagId}}), 1);
        qy::host::ServerBinding other(QY_TEST_YARROCK, kLifecycle);
        ASSERT_TRUE(other.Ok()) << other.Error();
        ASSERT_EQ(other.TerminateVEXAServer(), 0u);
        const std::string serverText = other.Text(kNotRunning);
        ASSERT_FALSE(serverText.empty());

        std::int32_t statusBefore = 0;
        const std::string messageBefore = LastMessage(&statusBefore);
        GnHandle ids = Keep(Int32s({kTagId})), values = Keep(Doubles({5.0})), texts = Keep(AZNewHandle(4));
        const std::uint8_t kinds[] = {0};
        pnrt::Clear();
        const auto valuesBefore = GnrtOccurrenceCount(kValues);
        const auto errorsBefore = GnrtOccurrenceCount(kErrors);
        const auto resizesBefore = GnrtResizeCalls();
        ASSERT_EQ(WriteToDevice(kServerId, ids, values, kinds, texts), 1);

        const auto messages = pnrt::Messages();
        EXPECT_TRUE(pnrt::Records().empty());
        EXPECT_EQ(GnrtOccurrenceCount(kValues), valuesBefore);
        EXPECT_EQ(PendingWrites(), 0);
        if (path.pontrel) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, serverText);
            EXPECT_EQ(messages[0].flag, 0x8000);
            EXPECT_EQ(messages[0].time, path.time);
            EXPECT_EQ(GnrtOccurrenceCount(kErrors), errorsBefore);
            EXPECT_EQ(GnrtResizeCalls(), resizesBefore);
            std::int32_t status = 0;
            EXPECT_EQ(LastMessage(&status), messageBefore);
            EXPECT_EQ(status, statusBefore);
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(GnrtOccurrenceCount(kErrors), errorsBefore + 1);
            GnHandle source = Keep(AZNewHandle(0)), message = Keep(AZNewHandle(0));
            double time = 0.0;
            std::int32_t status = 0;
            std::uint8_t flag = 9;
            ASSERT_EQ(SrvErrToGN(source, message, &time, &status, &flag), 0);
            EXPECT_EQ(ReadHostString(source), "WZ Test");
            EXPECT_EQ(ReadHostString(message), serverText);
            EXPECT_EQ(time, path.time);
            EXPECT_EQ(status, kNotRunningHost);
            EXPECT_EQ(flag, 0);
        }
        // Nothing of the write went into the value queue.
        EXPECT_TRUE(Collect().empty());

        // The server runs again for the proxy's own teardown.
        ASSERT_EQ(other.InitializeVEXAServer(), 0u);
        std::int32_t remaining = 9;
        EXPECT_EQ(ShutdownServer(kServerId, nullptr, 0, &remaining), 1);
    }
}

}  // namespace
}  // namespace qy::bridges::gelwick
