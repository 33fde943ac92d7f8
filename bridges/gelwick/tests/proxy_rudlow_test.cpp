// The proxy in this Graphlon process serving the Modbus server (Rudlow) on a libmodbus RTU slave behind the
// serial kit's relay, on either host path: Rudlow bound from its server row's launch path, writes checked in
// the slave's registers, the slave's reply gate holding replies so that writes pend in the proxy, and the
// relay taking the device off the line and back.
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridges/gelwick/gelwick_internal.h"
#include "bridges/gelwick/tests/proxy_fixture.h"
#include "tests/serialkit/modbus_rtu_slave.h"
#include "tests/serialkit/pty_relay.h"

namespace qy::bridges::gelwick {
namespace {

using namespace test;
using serialkit::Direction;

constexpr int kUnit = 1;
constexpr std::int32_t kServerId = 1;
// Registers of the write-only tags W0, W1, ... start here, one each.
constexpr int kFirstBulkRegister = 20;
constexpr int kBulkTags = 810;
constexpr std::int32_t kFirstBulkId = 1000;
constexpr std::uint32_t kDrainMs = 120000;

constexpr std::int32_t Host(std::uint32_t status) { return static_cast<std::int32_t>(status); }
constexpr std::int32_t kTimedOut = Host(0xFF97803Cu);   // 32828
constexpr std::int32_t kOffline = Host(0xFF9A803Bu);    // 32827
constexpr std::int32_t kReadOnly = Host(0xFF908034u);   // 32820

struct Notice {
    std::string text;
    std::int32_t flagOrStatus;  // Pontrel's message flag, or the Graphlon host status
};

class ProxyRudlowTest : public ProxyFixture, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite() {
        MakeWorkFolder("gelwick-rudlow");
        ASSERT_EQ(Exec(QY_TEST_VEXA_HOST, {"register", QY_TEST_RUDLOW}).exit, 0);
        const std::vector<std::vector<std::string>> setup = {
            {(work_ / "test.moxl").string()},
            {"server", "add", "Rudlow"},
            {"resource", "add", "Rudlow", "COM1"},
            {"device", "add", "Rudlow", "PLC", "--resource", "COM1", "--address", std::to_string(kUnit), "--rate", "50"},
            {"item", "add", "Rudlow", "PLC", "Level", "--address", "4:1", "--type", "VT_I2", "--access", "2"},
            {"item", "add", "Rudlow", "PLC", "Long", "--address", "4:2", "--type", "VT_I4", "--access", "2"},
            {"item", "add", "Rudlow", "PLC", "Word", "--address", "4:4", "--type", "VT_I2", "--access", "2"},
            {"item", "add", "Rudlow", "PLC", "Wide", "--address", "4:6", "--type", "VT_I4", "--access", "2"},
            {"item", "add", "Rudlow", "PLC", "Input", "--address", "3:1", "--type", "VT_I2", "--access", "2"},
            {"item", "add", "Rudlow", "PLC", "Block", "--address", "4:10", "--type", "VT_I2", "--count", "4", "--access", "2"},
        };
        for (const auto& args : setup) {
            const auto run = Exec(QY_TEST_MOXL_CREATE, args);
            ASSERT_EQ(run.exit, 0) << run.err;
        }
        // W0 ... W809 on registers 20 ... 829, copies of Level's row.
        const std::string sql =
            "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < " + std::to_string(kBulkTags - 1) +
            ") INSERT INTO items (\"item name\", device, server, \"native data type\", \"data type\", address, access) "
            "SELECT 'W' || k, device, server, \"native data type\", \"data type\", '4:' || (k + " +
            std::to_string(kFirstBulkRegister) + "), access FROM n, items WHERE \"item name\" = 'Level';";
        ASSERT_EQ(Exec("sqlite3", {(work_ / "test.moxl").string(), sql}).exit, 0);
        UseRegistryFile((work_ / "registry.reg").string());
    }

    void TearDown() override {
        // Nothing stays held, and the proxy's servers stop before the slave and relay they talk to.
        if (slave_) slave_->Gate().Open();
        ProxyFixture::TearDown();
        slave_.reset();
        relay_.reset();
    }

    bool Pontrel() const { return GetParam(); }

    // The relay and the slave behind it, the resource on the relay's port and the device with a reply
    // time-out of timeoutMs; then the host path of the parameter.
    void Connect(int timeoutMs) {
        relay_ = std::make_unique<serialkit::PtyRelay>();
        slave_ = std::make_unique<serialkit::ModbusRtuSlave>(relay_->PeerPath(), kUnit,
                                                             serialkit::ModbusTables{.holdingRegisters = 900,
                                                                                     .inputRegisters = 8});
        const std::string port = "Port=" + relay_->OursPath() + ";BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=300";
        const std::string device = "Reg Width=2;Retry Count=1;Timeout=" + std::to_string(timeoutMs) +
                                   ";Max Coils=1000;Max Discretes=1000;Max HRegs=100;Max IRegs=100";
        ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {"resource", "change", "Rudlow", "COM1", "--settings", port}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {"device", "change", "Rudlow", "PLC", "--settings", device}).exit, 0);
        UseRegistryFile((work_ / "registry.reg").string());
        pnrt::SetPontrelHost(Pontrel());
        errorsBefore_ = GnrtOccurrenceCount(kErrors);
        valuesBefore_ = GnrtOccurrenceCount(kValues);
    }

    // On the Pontrel path the proxy fires no occurrence of the Graphlon run-time.
    void ExpectNoOccurrenceOnPontrel() const {
        if (!Pontrel()) return;
        EXPECT_EQ(GnrtOccurrenceCount(kValues), valuesBefore_);
        EXPECT_EQ(GnrtOccurrenceCount(kErrors), errorsBefore_);
    }

    std::uint16_t Register(int index) {
        std::uint16_t value = 0;
        slave_->Edit([&](modbus_mapping_t& map) { value = map.tab_registers[index]; });
        return value;
    }
    void SetRegister(int index, std::uint16_t value) {
        slave_->Edit([&](modbus_mapping_t& map) { map.tab_registers[index] = value; });
    }

    // Waits until the host has the tag's value or write result with that host status (and value).
    void AwaitResult(std::int32_t tagId, std::int32_t hostStatus, double value = std::nan("")) {
        if (!Pontrel()) {
            WaitFor(tagId, hostStatus, value);
            return;
        }
        // Only records after the last one awaited: Pontrel's queue keeps every earlier one.
        const auto found = WaitForRecord(
            [&](const pnrt::QueuedRecord& r) {
                const std::int32_t id = r.record.tagId;
                const std::int32_t status = r.record.hostStatus;
                const double got = r.record.value;
                return id == tagId && (status == hostStatus || (hostStatus == 0 && status == 32807)) &&
                       (std::isnan(value) || got == value);
            },
            recordsAwaited_);
        ASSERT_TRUE(found.has_value()) << "no result for tag " << tagId << " with status " << hostStatus;
        recordsAwaited_ = *found + 1;
    }

    // Notices posted since Connect: Pontrel keeps each message; a Graphlon program sees the count of the
    // error occurrence and the last failure.
    std::size_t Notices() const {
        if (Pontrel()) return pnrt::Messages().size();
        return static_cast<std::size_t>(GnrtOccurrenceCount(kErrors) - errorsBefore_);
    }
    Notice LastNotice() {
        if (Pontrel()) {
            const auto messages = pnrt::Messages();
            if (messages.empty()) return {};
            return {messages.back().text, messages.back().flag};
        }
        Notice last;
        last.text = LastMessage(&last.flagOrStatus);
        return last;
    }

    std::unique_ptr<serialkit::PtyRelay> relay_;
    std::unique_ptr<serialkit::ModbusRtuSlave> slave_;
    std::uint64_t errorsBefore_ = 0;
    std::uint64_t valuesBefore_ = 0;
    std::size_t recordsAwaited_ = 0;
};

std::string OnPath(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pontrel" : "Graphlon"; }

TEST_P(ProxyRudlowTest, WritesReachTheSlavesRegistersConvertedByTheTagsType) {
    ASSERT_NO_FATAL_FAILURE(Connect(300));
    SetRegister(1, 321);
    for (const int index : {2, 3, 4, 5, 6, 7, 8}) SetRegister(index, static_cast<std::uint16_t>(0x1110 * index));
    ASSERT_EQ(Init("Rudlow", kServerId, {{"PLC", "Level", 0, kModeBoth, 10},
                                         {"PLC", "Long", 0, kModeWrite, 11},
                                         {"PLC", "Word", 0, kModeWrite, 12},
                                         {"PLC", "Wide", 0, kModeWrite, 13}}),
              1);
    AwaitResult(10, 0, 321.0);  // the advise reads the slave

    // 70000 keeps its low 16 bits, -1.9 truncates toward zero; NaN and a number beyond 64 bits become
    // -2^63, whose low bits are 0. The unknown tag 99 is skipped without disturbing the others.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(Write(kServerId, {11, 99, 10, 12, 13}, {-1.9, 5.0, 70000.0, nan, 1e30}), 1);
    AwaitResult(11, 0, -1.0);
    AwaitResult(12, 0, 0.0);
    AwaitResult(13, 0, 0.0);
    AwaitResult(10, 0, 4464.0);  // a read/write tag's write shows through its advise
    EXPECT_EQ(Register(1), 4464);
    EXPECT_EQ(Register(2), 0xFFFF);
    EXPECT_EQ(Register(3), 0xFFFF);
    EXPECT_EQ(Register(4), 0);
    EXPECT_EQ(Register(5), 0x1110 * 5) << "between two items";
    EXPECT_EQ(Register(6), 0);
    EXPECT_EQ(Register(7), 0);
    EXPECT_EQ(Register(8), 0x1110 * 8) << "after the last item";
    // Everything went the chosen way only.
    ExpectNoOccurrenceOnPontrel();
    if (Pontrel()) {
        EXPECT_TRUE(Collect().empty());
    } else {
        EXPECT_TRUE(pnrt::Records().empty());
    }
}

TEST_P(ProxyRudlowTest, PendingWritesWarnOnceThenRefuseThenClearAndNoHeldWriteIsLost) {
    ASSERT_NO_FATAL_FAILURE(Connect(600000));  // a held reply must not time out
    slave_->Gate().Arm(1000000);
    std::vector<TagRow> rows;
    for (int k = 0; k < kBulkTags; ++k) rows.push_back({"PLC", "W" + std::to_string(k), 0, kModeWrite, kFirstBulkId + k});
    ASSERT_EQ(Init("Rudlow", kServerId, rows), 1);

    // Tag k is written k + 1, once, in the order of k; each write waits at the slave until let go.
    int next = 0;
    const auto writeNext = [&](int count) {
        for (const int last = next + count; next < last; ++next) {
            ASSERT_EQ(Write(kServerId, {kFirstBulkId + next}, {static_cast<double>(next + 1)}), 1);
        }
    };
    const auto letGo = [&](int replies) {
        for (int i = 0; i < replies; ++i) slave_->Gate().Release();
    };
    const std::string approaching = "VEXA: Approaching maximum allowable pending write operations!";
    const std::string disabled = "VEXA: Write operations disabled until currently scheduled writes complete!";
    const std::string enabled = Pontrel() ? "VEXA: Write operations enabled." : "VEXA:  Write operations enabled.";
    const std::int32_t information = Pontrel() ? 0 : -3;
    const std::int32_t error = Pontrel() ? 0x8000 : -3;

    writeNext(300);  // the last reached with 299 pending
    EXPECT_EQ(PendingWrites(), 300);
    EXPECT_EQ(Notices(), 0u);
    writeNext(1);  // reached with 300 pending
    ASSERT_EQ(Notices(), 1u);
    EXPECT_EQ(LastNotice().text, approaching);
    EXPECT_EQ(LastNotice().flagOrStatus, information);
    // Every one answered, then past 300 again: a warning without a refusal is not repeated.
    letGo(301);
    ASSERT_TRUE(WaitForPendingWrites(0, kDrainMs));
    writeNext(500);  // the last reached with 499 pending, and written
    EXPECT_EQ(PendingWrites(), 500);
    EXPECT_EQ(Notices(), 1u) << "one warning only";
    const int firstRefused = next;
    writeNext(1);  // reached with 500 pending: refused
    ASSERT_EQ(Notices(), 2u);
    EXPECT_EQ(LastNotice().text, disabled);
    EXPECT_EQ(LastNotice().flagOrStatus, error);
    writeNext(1);  // refused silently
    EXPECT_EQ(PendingWrites(), 500);
    EXPECT_EQ(Notices(), 2u);

    // 399 more replies let go: 101 pending, still refused silently.
    letGo(399);
    ASSERT_TRUE(WaitForPendingWrites(101, kDrainMs));
    EXPECT_EQ(PendingWrites(), 101);
    writeNext(1);
    EXPECT_EQ(PendingWrites(), 101);
    EXPECT_EQ(Notices(), 2u);
    const int lastRefused = next - 1;
    // One more: 100 pending enables writes again, and the write that met it is written.
    letGo(1);
    ASSERT_TRUE(WaitForPendingWrites(100, kDrainMs));
    writeNext(1);
    ASSERT_EQ(Notices(), 3u);
    EXPECT_EQ(LastNotice().text, enabled);
    EXPECT_EQ(LastNotice().flagOrStatus, information);
    EXPECT_EQ(PendingWrites(), 101);

    // The slave has answered the 701 let go and holds the next, not written yet.
    EXPECT_EQ(slave_->Served(), 701u);
    EXPECT_EQ(Register(kFirstBulkRegister + 701), 0);

    slave_->Gate().Open();
    ASSERT_TRUE(WaitForPendingWrites(0, kDrainMs));
    // In the slave: every write that was started holds its value, the three refused left their registers
    // alone; each started write's result reached the host once.
    std::multiset<std::int32_t> results;
    if (Pontrel()) {
        for (const auto& r : pnrt::Records()) {
            const std::int32_t status = r.record.hostStatus;
            const std::int32_t id = r.record.tagId;
            const double value = r.record.value;
            EXPECT_EQ(status, 0);
            EXPECT_EQ(value, id - kFirstBulkId + 1);
            results.insert(id);
        }
    } else {
        for (const Entry& e : Collect()) {
            EXPECT_EQ(e.status, 0);
            EXPECT_EQ(e.value, e.id - kFirstBulkId + 1);
            results.insert(e.id);
        }
    }
    EXPECT_EQ(results.size(), static_cast<std::size_t>(next - 3));
    for (int k = 0; k < next; ++k) {
        const bool started = k < firstRefused || k > lastRefused;
        EXPECT_EQ(Register(kFirstBulkRegister + k), started ? k + 1 : 0) << "tag W" << k;
        EXPECT_EQ(results.count(kFirstBulkId + k), started ? 1u : 0u) << "tag W" << k;
    }
    EXPECT_EQ(Notices(), 3u);
    ExpectNoOccurrenceOnPontrel();
}

TEST_P(ProxyRudlowTest, OfflineAndBackOnlineAreNoticedOnceAndAnotherFailureLeavesSilently) {
    ASSERT_NO_FATAL_FAILURE(Connect(300));
    ASSERT_EQ(Init("Rudlow", kServerId, {{"PLC", "Level", 0, kModeWrite, 10}, {"PLC", "Input", 0, kModeWrite, 20}}), 1);
    const std::string offline = "Device 'PLC' offline! : Rudlow";
    const std::string online = "Device 'PLC' back online! : Rudlow";
    // Each write's result is awaited before the next, so the device's state follows the writes alone.
    const auto write = [&](std::int32_t tagId, double value, std::int32_t result) {
        ASSERT_EQ(Write(kServerId, {tagId}, {value}), 1);
        AwaitResult(tagId, result, result == 0 ? value : std::nan(""));
    };

    // Replies lost: the first failure keeps its own status, the next ones report the device offline,
    // noticed once.
    relay_->SetRules({{.direction = Direction::ToOurs, .fault = serialkit::Fault::Drop}});
    write(10, 1, kTimedOut);
    EXPECT_EQ(Notices(), 0u);
    write(10, 2, kOffline);
    ASSERT_EQ(Notices(), 1u);
    if (Pontrel()) {
        EXPECT_EQ(LastNotice().text, offline);
        EXPECT_EQ(LastNotice().flagOrStatus, 0);
    } else {
        // The server's own text for 32827, under its host status.
        EXPECT_EQ(LastNotice().text, "The device is offline.");
        EXPECT_EQ(LastNotice().flagOrStatus, kOffline);
    }
    write(10, 3, kOffline);
    EXPECT_EQ(Notices(), 1u);

    // Back: Pontrel hears it once; a Graphlon program is told nothing.
    relay_->SetRules({});
    write(10, 4, 0);
    EXPECT_EQ(Register(1), 4);
    ASSERT_EQ(Notices(), Pontrel() ? 2u : 1u);
    if (Pontrel()) {
        EXPECT_EQ(LastNotice().text, online);
        EXPECT_EQ(LastNotice().flagOrStatus, 0);
    }
    write(10, 5, 0);
    EXPECT_EQ(Notices(), Pontrel() ? 2u : 1u);

    // Offline again, then an error of another kind (an input register refuses the write) takes the device
    // off the offline list without a word: its next good value is no return.
    relay_->SetRules({{.direction = Direction::ToOurs, .fault = serialkit::Fault::Drop}});
    write(10, 6, kTimedOut);
    write(10, 7, kOffline);
    const std::size_t noticed = Notices();
    EXPECT_EQ(noticed, Pontrel() ? 3u : 2u);
    write(20, 8, kReadOnly);
    EXPECT_EQ(Notices(), noticed);
    relay_->SetRules({});
    write(10, 9, 0);
    EXPECT_EQ(Register(1), 9);
    EXPECT_EQ(Notices(), noticed) << "no back-online notice after the device left the list";
    ExpectNoOccurrenceOnPontrel();
}

TEST_P(ProxyRudlowTest, ATextOfExactLengthIsWrittenFromItsOffsetAndNothingElseIsSent) {
    ASSERT_NO_FATAL_FAILURE(Connect(300));
    SetRegister(9, 0x0909);
    SetRegister(14, 0x1414);
    ASSERT_EQ(Init("Rudlow", kServerId, {{"PLC", "Block", 1, kModeWrite, 30}, {"PLC", "Level", 0, kModeWrite, 10}}), 1);
    // Block is 4 registers, a text of 8 bytes. Entries: a text of 3 bytes (too short), a number, the text
    // of 8 bytes after it, one of 9 (a byte too long), and one of 8 that would reach past the texts given.
    GnHandle texts = Keep(AZNewHandle(0));
    ASSERT_EQ(CopyToHostString("xyzabcdefghABCDEFGHI", texts), 0);
    const std::uint8_t kinds[] = {1, 0, 1, 1, 1};
    ASSERT_EQ(WriteToDevice(kServerId, Keep(Int32s({30, 10, 30, 30, 30})), Keep(Doubles({3.0, 7.0, 8.0, 9.0, 8.0})),
                            kinds, texts),
              1);
    AwaitResult(10, 0, 7.0);
    AwaitResult(30, 0, 8.0);  // a text's value is its length
    EXPECT_EQ(Register(1), 7);
    // Each register holds two bytes of the text, the first in its low half.
    const std::string text = "abcdefgh";
    for (int i = 0; i < 4; ++i) {
        const auto expected = static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[2 * i]) |
                                                         static_cast<std::uint8_t>(text[2 * i + 1]) << 8);
        EXPECT_EQ(Register(10 + i), expected) << "register " << 10 + i;
    }
    EXPECT_EQ(Register(9), 0x0909);
    EXPECT_EQ(Register(14), 0x1414);
    EXPECT_EQ(slave_->Served(), 2u) << "the skipped entries sent nothing";
    if (Pontrel()) {
        // A write-only text tag's buffer was never filled by the server: its result carries zeros, never
        // what the memory held before.
        std::vector<std::string> results;
        for (const auto& r : pnrt::Records()) {
            const std::int32_t id = r.record.tagId;
            if (id == 30) results.push_back(r.text.value_or("(none)"));
        }
        EXPECT_EQ(results, (std::vector<std::string>{std::string(8, '\0')}));
    }
    ExpectNoOccurrenceOnPontrel();
}

INSTANTIATE_TEST_SUITE_P(EitherHost, ProxyRudlowTest, ::testing::Bool(), OnPath);

}  // namespace
}  // namespace qy::bridges::gelwick
