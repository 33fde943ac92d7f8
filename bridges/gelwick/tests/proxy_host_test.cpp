// The proxy's exports in a Graphlon process (this program exports the run-time and "GNRTTable") with the
// Pontrel stand-in beside it: what either host receives when a server cannot be bound, and the collecting
// exports. No configuration database component is registered in this process, so every bind fails at the
// connection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridges/gelwick/gelwick_api.h"
#include "bridges/gelwick/gelwick_internal.h"
#include "bridges/gelwick/tests/host_tables.h"
#include "bridges/hostforms/host_forms.h"
#include "platform/graphlonrt/graphlonrt_control.h"
#include "platform/pnrt/pnrt_control.h"

namespace qy::bridges::gelwick {
namespace {

constexpr double kNow = 3870000000.0;
constexpr GnOccurrence kValues = 41;
constexpr GnOccurrence kErrors = 42;
// The low half is 32832, which the status map would put under class word 0xFF37. The notice is
// expected under 0xFFFD, as ProxyFailure composes it.
constexpr std::int32_t kNoConnection = static_cast<std::int32_t>(0xFFFD8040u);
constexpr std::int32_t kTagFailure = static_cast<std::int32_t>(0xFFFD802Bu);

// With the clock held still, the tests can compare times for exact equality.
double FixedClock() { return kNow; }

using test::CharTable;

struct LastError {
    std::string source;
    std::string message;
    double time = 0.0;
    std::int32_t status = 0;
    // Starts at a value no test expects, so a 0 read back shows that the export wrote the flag.
    std::uint8_t flag = 9;
};

struct Collected {
    std::vector<std::int32_t> ids;
    std::vector<double> values;
    std::vector<double> times;
    std::vector<std::int32_t> statuses;
};

// Reads a host array: a 4-byte count, then the entries packed from byte 4. The handle must have
// exactly that size, so three doubles take 28 bytes and an empty array 4. Doubles are not aligned
// there, hence the copy instead of a cast.
template <typename T>
std::vector<T> Entries(GnHandle handle) {
    const std::int32_t count = ReadInt32(*handle, 0);
    EXPECT_EQ(GnrtHandleSize(handle), 4 + count * static_cast<std::int32_t>(sizeof(T)));
    std::vector<T> entries(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(entries.data(), *handle + 4, entries.size() * sizeof(T));
    return entries;
}

class ProxyHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetHostClock(&FixedClock);
        pnrt::SetPontrelHost(false);
        // Drains failure records an earlier test left in the value queue, which outlives the
        // fixture; otherwise they would show up in this test's first collection.
        Collect();
        pnrt::Clear();
    }
    void TearDown() override {
        // Handles are freed here and not in the tests, so a test that stops at a failed ASSERT
        // releases them too.
        for (GnHandle h : handles_) GnrtDisposeHandle(h);
        SetHostClock(nullptr);
        pnrt::SetPontrelHost(false);
    }

    // Starts at zero bytes, so the export has to resize the handle before it can write even a
    // count.
    GnHandle Handle() { return handles_.emplace_back(AZNewHandle(0)); }

    // Fills out only when the transfer returns 0; after a refusal the caller's struct keeps its
    // earlier contents. Each call uses four new handles, so no result can come from a previous
    // transfer.
    std::int32_t Collect(Collected* out = nullptr) {
        GnHandle ids = Handle(), values = Handle(), times = Handle(), statuses = Handle();
        const std::int32_t result = TransferToGN(ids, values, times, statuses);
        if (out != nullptr && result == 0) *out = {Entries<std::int32_t>(ids), Entries<double>(values),
                                                   Entries<double>(times), Entries<std::int32_t>(statuses)};
        return result;
    }

    // The fixed arrays below hold three entries, so pass at most three item rows, and an id for
    // each of them.
    std::uint8_t Init(const std::vector<std::string>& devices, const std::vector<std::string>& items,
                      const std::int32_t* ids) {
        GnHandle deviceTable = handles_.emplace_back(CharTable(devices, 16));
        GnHandle itemTable = handles_.emplace_back(CharTable(items, 16));
        const std::int16_t kinds[] = {0, 1, 0};
        const std::int16_t modes[] = {2, 0, 1};
        const std::int32_t onChange[] = {1, 0, 1};
        return ProxyInitServer("WZ Test", 7, deviceTable, itemTable, kinds, modes, 0, 0, onChange, ids, kValues, kErrors);
    }

    LastError Error() {
        LastError last;
        GnHandle source = Handle(), message = Handle();
        EXPECT_EQ(SrvErrToGN(source, message, &last.time, &last.status, &last.flag), 0);
        last.source = ReadHostString(source);
        last.message = ReadHostString(message);
        return last;
    }

    std::vector<GnHandle> handles_;
};

TEST_F(ProxyHostTest, GraphlonHostHearsTheFailedConnectionAndEveryTagFails) {
    // Ids far from 0, 1 and 2 make it visible that the failure records carry table positions and
    // not tag ids.
    const std::int32_t ids[] = {100, 200, 300};
    // The counts run on across the tests of this process, so only the difference is checked.
    const auto valuesBefore = GnrtOccurrenceCount(kValues);
    const auto errorsBefore = GnrtOccurrenceCount(kErrors);
    // The call answers 0 although the connection fails; the host learns of the failure from the
    // notice and the records.
    EXPECT_EQ(Init({"Dev1", "Dev1", "Dev2"}, {"I1", "I2", "I3"}, ids), 0);

    const LastError last = Error();
    EXPECT_EQ(last.source, "WZ Test");
    EXPECT_EQ(last.message, "Unable to connect to configuration database");
    EXPECT_EQ(last.time, kNow);
    // The tag failures do not take over the last-error record: it still holds the status of the
    // notice.
    EXPECT_EQ(last.status, kNoConnection);
    EXPECT_EQ(last.flag, 0);

    // One failure record per tag, by its position in the caller's tables, each followed by the occurrence;
    // the notice itself fires none.
    Collected got;
    ASSERT_EQ(Collect(&got), 0);
    EXPECT_EQ(got.ids, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(got.values, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(got.times, (std::vector<double>{kNow, kNow, kNow}));
    EXPECT_EQ(got.statuses, (std::vector<std::int32_t>{kTagFailure, kTagFailure, kTagFailure}));
    EXPECT_EQ(GnrtOccurrenceCount(kValues) - valuesBefore, 3u);
    EXPECT_EQ(GnrtOccurrenceCount(kErrors) - errorsBefore, 0u);
    EXPECT_TRUE(pnrt::Messages().empty());
    EXPECT_TRUE(pnrt::Records().empty());
}

TEST_F(ProxyHostTest, PontrelHostGetsTheMessageAndRecordsByteForByte) {
    pnrt::SetPontrelHost(true);
    const std::int32_t ids[] = {5, 6};
    const auto valuesBefore = GnrtOccurrenceCount(kValues);
    // Neither Collect nor Error may run between this reading and the comparison at the end,
    // because a transfer resizes handles itself.
    const auto resizesBefore = GnrtResizeCalls();
    EXPECT_EQ(Init({"Dev1", "Dev1"}, {"I1", "I2"}, ids), 0);

    const auto messages = pnrt::Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Unable to connect to configuration database");
    EXPECT_EQ(messages[0].flag, 0x8000);
    EXPECT_EQ(messages[0].time, kNow);

    const auto records = pnrt::Records();
    ASSERT_EQ(records.size(), 2u);
    for (std::int32_t i = 0; i < 2; ++i) {
        // The 28 bytes are packed: position at 0, time at 14, status at 22, flag at 26. Bytes 4 to
        // 13 stay zero and are compared as well, so stray data there fails the test. The time does
        // not sit on an 8-byte boundary, which is why the fields are copied in.
        std::uint8_t expected[28] = {};
        const std::int16_t flag = static_cast<std::int16_t>(0x8000);
        std::memcpy(expected + 0, &i, 4);
        std::memcpy(expected + 14, &kNow, 8);
        std::memcpy(expected + 22, &kTagFailure, 4);
        std::memcpy(expected + 26, &flag, 2);
        EXPECT_EQ(std::memcmp(records[static_cast<std::size_t>(i)].bytes.data(), expected, 28), 0) << i;
        EXPECT_FALSE(records[static_cast<std::size_t>(i)].text.has_value());
    }
    // Nothing of the Graphlon host was touched: no occurrence, no handle.
    EXPECT_EQ(GnrtOccurrenceCount(kValues), valuesBefore);
    EXPECT_EQ(GnrtResizeCalls(), resizesBefore);
}

TEST_F(ProxyHostTest, UntrustworthyCallerTablesAreRefusedBeforeAnythingIsBound) {
    const std::int32_t ids[] = {1, 2, 3};
    // A device table shorter than the item table.
    EXPECT_EQ(Init({"Dev1"}, {"I1", "I2"}, ids), 0);
    Collected got;
    ASSERT_EQ(Collect(&got), 0);
    // Two records for one device row and two item rows: the item table sets how many tags fail.
    EXPECT_EQ(got.statuses, (std::vector<std::int32_t>{kTagFailure, kTagFailure}));
    const LastError last = Error();
    EXPECT_EQ(last.message, "Invalid tag tables launching WZ Test");
    // The refusal carries the tag failure status and not kNoConnection, which shows that the
    // tables are checked before the connection is tried.
    EXPECT_EQ(last.status, kTagFailure);

    // Missing arrays, and an item table whose header claims a negative width.
    GnHandle devices = handles_.emplace_back(CharTable({"Dev1"}, 8));
    GnHandle items = handles_.emplace_back(CharTable({"I1"}, 8));
    // With all four arrays null the item table can still be read, so its single row yields one
    // failure record.
    EXPECT_EQ(ProxyInitServer("WZ Test", 7, devices, items, nullptr, nullptr, 0, 0, nullptr, nullptr, kValues, kErrors), 0);
    ASSERT_EQ(Collect(&got), 0);
    EXPECT_EQ(got.statuses, (std::vector<std::int32_t>{kTagFailure}));
    const std::int32_t negative = -8;
    // Overwrites only the width at byte 4. The row count still reads 1, yet no record is expected,
    // since a table with such a header is not trusted for its count either.
    std::memcpy(*items + 4, &negative, 4);
    const std::int16_t kinds[] = {0};
    const std::int32_t flags[] = {0};
    EXPECT_EQ(ProxyInitServer("WZ Test", 7, devices, items, kinds, kinds, 0, 0, flags, ids, kValues, kErrors), 0);
    ASSERT_EQ(Collect(&got), 0);
    EXPECT_TRUE(got.ids.empty());
}

TEST_F(ProxyHostTest, ValueQueueCollectsEmptyAndKeepsEverythingAfterARefusedResize) {
    Collected got;
    ASSERT_EQ(Collect(&got), 0);  // four 4-byte handles holding count 0 (checked by Entries)
    EXPECT_TRUE(got.ids.empty() && got.values.empty() && got.times.empty() && got.statuses.empty());

    const std::int32_t ids[] = {1, 2};
    ASSERT_EQ(Init({"D", "D"}, {"A", "B"}, ids), 0);
    // The transfer resizes ids, values, times and statuses in turn, so the first two have already
    // been resized when the third is refused. The entries may leave the queue only once all four
    // succeed.
    GnrtRefuseResizeAt(3);  // the times array
    EXPECT_EQ(Collect(), kGnMemoryFull);
    // The refusal applies once. This transfer delivers both entries in their order, and the next
    // one finds the queue empty.
    ASSERT_EQ(Collect(&got), 0);
    EXPECT_EQ(got.ids, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(got.statuses, (std::vector<std::int32_t>{kTagFailure, kTagFailure}));
    ASSERT_EQ(Collect(&got), 0);
    EXPECT_TRUE(got.ids.empty());
}

TEST_F(ProxyHostTest, ShutdownAndWritesOfServersThatDoNotRun) {
    GnHandle name = handles_.emplace_back(AZNewHandle(0));
    ASSERT_EQ(CopyToHostString("kept", name), 0);
    // 77 is a marker: shutting down server 7, which never came to run, must leave both the name
    // and this count alone.
    std::int32_t remaining = 77;
    EXPECT_EQ(ShutdownServer(7, name, 0, &remaining), 0);
    EXPECT_EQ(ReadHostString(name), "kept");
    EXPECT_EQ(remaining, 77);
    // With id 0 and the third argument 1 the call answers 1 and does write the count, even with no
    // server running.
    EXPECT_EQ(ShutdownServer(0, name, 1, &remaining), 1);
    EXPECT_EQ(remaining, 0);

    GnHandle tagIds = Handle(), values = Handle(), texts = Handle();
    const std::uint8_t kinds[] = {0};
    // The write answers the bare code 32800, without a class word in the high half.
    EXPECT_EQ(WriteToDevice(7, tagIds, values, kinds, texts), 32800);
}

}  // namespace
}  // namespace qy::bridges::gelwick
