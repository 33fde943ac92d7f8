// The Torwick server through the serial kit's relay, with bytes dropped, corrupted, split and delayed on the
// way: every read, write and advise still ends with a status (no hang, no lost completion), the item stays
// usable once the line is good again, and TerminateVEXAServer under load ends every queued task with
// 0x8000.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/torwick/tests/torwick_host.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "tests/serialkit/pty_relay.h"

namespace torwick_test {
namespace {

using namespace std::chrono_literals;
using serialkit::Direction;
using serialkit::Fault;
using serialkit::Hex;
using serialkit::RelayRule;

constexpr DWORD kStopped = 0x8000;

class RelayTest : public TorwickHostTest {
protected:
    void SetUp() override {
        TorwickHostTest::SetUp();
        Results::Get().Clear();
        controller.Store(0, Hex("F1 59 12 34"));
        // Many retries: each failure reports its own status rather than the device being offline.
        Start({{"COM1", relay.OursPath()}}, {{"PLC", "1", "COM1", "1000:800"}});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
    }
    void TearDown() override {
        controller.Gate().Open();
        TorwickHostTest::TearDown();
    }

    serialkit::PtyRelay relay{TorwickFrames()};
    serialkit::UniqueFd peerEnd = serialkit::OpenRawTty(relay.PeerPath());
    TorwickSimulator controller{peerEnd.get(), 1, 0xF};
    DWORD completion = 0;
};

TEST_F(RelayTest, EveryTransferEndsWithAStatusWhateverTheLineDoes) {
    const DWORD word = Point("PLC", "%MW0", VT_UI2, 2);
    const std::set<DWORD> failures = {32828, 32842, 32843, 32844, 32845, 32800};
    struct Row {
        const char* name;
        std::vector<RelayRule> rules;
        bool delivered;  // the line loses nothing: every transfer succeeds
    } rows[] = {
        {"a reply byte dropped", {{Direction::ToOurs, Fault::Drop, {}, 5, 1}}, false},
        {"a reply's check byte dropped", {{Direction::ToOurs, Fault::Drop, {}, 9, 1}}, false},
        {"a reply byte corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 7, 1, 0ms, 0x02}}, false},
        {"the start bytes corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 1, 1, 0ms, 0x40}}, false},
        {"the slave byte corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 5, 1, 0ms, 0x0E}}, false},
        {"a request byte dropped", {{Direction::ToPeer, Fault::Drop, {}, 4, 1}}, false},
        {"a request byte corrupted", {{Direction::ToPeer, Fault::Corrupt, {}, 6, 1, 0ms, 0x10}}, false},
        {"a reply byte duplicated", {{Direction::ToOurs, Fault::Duplicate, {}, 8, 1}}, false},
        {"replies split mid-way", {{Direction::ToOurs, Fault::Split, {}, 6, 1, 40ms}}, true},
        {"replies delayed", {{Direction::ToOurs, Fault::Delay, {}, 0, serialkit::kEveryByte, 30ms}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        relay.SetRules(row.rules);
        int failed = 0;
        for (int i = 0; i < 2; ++i) {
            const Outcome read = ReadOnce(word, 4);
            const DWORD wrote = WriteOnce(word, Hex("59 F1 34 12"));
            if (row.delivered) {
                EXPECT_EQ(read.status, 0u);
                EXPECT_EQ(read.data, Hex("59 F1 34 12"));
                EXPECT_EQ(wrote, 0u);
            } else {
                EXPECT_TRUE(read.status == 0 || failures.count(read.status) == 1) << read.status;
                EXPECT_TRUE(wrote == 0 || failures.count(wrote) == 1) << wrote;
                failed += (read.status != 0) + (wrote != 0);
            }
        }
        EXPECT_EQ(failed > 0, !row.delivered) << "the fault never reached a transfer";
        // Advises run through the same line: each cycle ends with a status, and the stop with 0x8000.
        Results::Get().Clear();
        BYTE buffer[4] = {};
        DWORD advise = 0;
        ASSERT_EQ(api().Advise(word, 10, FALSE, buffer, sizeof buffer, completion, 7, &advise), 0u);
        ASSERT_TRUE(Results::Get().WaitFor(7, 2, 10'000ms));
        EXPECT_EQ(api().Stop(advise), 0u);
        EXPECT_EQ(api().Wait(advise, 10'000), 0u);
        EXPECT_EQ(api().Clear(advise), 0u);
        const std::vector<Result> results = Results::Get().Of(7);
        EXPECT_EQ(results.back().status, kStopped);
        for (std::size_t i = 0; i + 1 < results.size(); ++i) {
            EXPECT_TRUE(results[i].status == 0 || failures.count(results[i].status) == 1) << results[i].status;
        }
        relay.SetRules({});
        const Outcome after = ReadOnce(word, 4);
        EXPECT_EQ(after.status, 0u);
        EXPECT_EQ(after.data, Hex("59 F1 34 12"));
    }
    EXPECT_EQ(controller.Load(0, 4), Hex("F1 59 12 34"));
}

TEST_F(RelayTest, TerminateUnderLoadEndsEveryQueuedTaskWith0x8000) {
    constexpr DWORD kReads = 40;
    const DWORD word = Point("PLC", "%MW0", VT_UI2);
    std::vector<Bytes> buffers;
    controller.Gate().Arm(1);  // the first transfer (a read) stays on the wire, cancelled by the stop
    ASSERT_NO_FATAL_FAILURE(QueueMixedTasks(word, completion, kReads, buffers));
    ASSERT_TRUE(controller.Gate().WaitHeld(1));
    EXPECT_EQ(Terminate(), 0u);
    for (DWORD i = 1; i <= kReads; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Results::Get().WaitFor(i, 1, 0ms)) << "no completion";
        const std::vector<Result> results = Results::Get().Of(i);
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(results.back().status, kStopped);
    }
}

}  // namespace
}  // namespace torwick_test
