// The S5 server through the serial kit's relay, under 3964(R) and AS511, with bytes dropped, corrupted,
// duplicated, split and delayed on the way: every read, write and advise still ends with a status (no hang,
// no lost completion), the item is usable again once the line is good, and TerminateVEXAServer under load
// ends every queued task with 0x8000.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/quarnel/tests/quarnel_relay_fixture.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/task_load.h"

namespace quarnel_test {
namespace {

using namespace std::chrono_literals;
using serialkit::Direction;
using serialkit::Fault;
using serialkit::Hex;
using serialkit::RelayRule;

constexpr DWORD kStopped = 0x8000;

class RelayTest : public RelayFixture {};

TEST_F(RelayTest, EveryTransferEndsWithAStatusWhateverTheLineDoes) {
    // A corrupted request that still passes for one may be refused by the controller (32916, 32918, 32922).
    const std::set<DWORD> failures = {32800, 32828, 32830, 32897, 32901, 32906, 32916, 32918, 32922, 32926};
    const Bytes value = BytesOf<std::uint16_t>(0x1003);
    const Bytes pair = Hex("03 10 10 10");  // 0x1003 and 0x1010 as the caller holds them
    struct Row {
        const char* name;
        std::vector<RelayRule> rules;
        bool delivered;  // the line loses nothing: every transfer succeeds
    } rows[] = {
        {"a reply byte dropped", {{Direction::ToOurs, Fault::Drop, {}, 5, 1}}, false},
        {"a reply byte corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 4, 1, 0ms, 0x02}}, false},
        {"handshake bytes corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 0, 1, 0ms, 0x40}}, false},
        {"a request byte dropped", {{Direction::ToPeer, Fault::Drop, {}, 4, 1}}, false},
        {"a request byte corrupted", {{Direction::ToPeer, Fault::Corrupt, {}, 5, 1, 0ms, 0x10}}, false},
        {"a reply byte duplicated", {{Direction::ToOurs, Fault::Duplicate, {}, 5, 1}}, false},
        {"replies split mid-way", {{Direction::ToOurs, Fault::Split, {}, 3, 1, 40ms}}, true},
        {"replies delayed", {{Direction::ToOurs, Fault::Delay, {}, 0, serialkit::kEveryByte, 20ms}}, true},
    };
    for (serialkit::PtyRelay* relay : {&telegramRelay, &programmingRelay}) {
        const char* device = relay == &telegramRelay ? "PLC" : "Port";
        const DWORD words = Point(device, "DB5DW0KH", VT_UI2, 2);
        const DWORD word = Point(device, "DB5DW0KH", VT_UI2);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(device) + ": " + row.name);
            relay->SetRules(row.rules);
            int failed = 0;
            for (int i = 0; i < 2; ++i) {
                const Outcome read = ReadOnce(words, 4);
                const DWORD wrote = WriteOnce(word, value);
                if (row.delivered) {
                    EXPECT_EQ(read.status, 0u);
                    EXPECT_EQ(read.data, pair);
                    EXPECT_EQ(wrote, 0u);
                } else {
                    // Under AS511 a corrupted data byte has no block check to catch it: the status is all
                    // that is asked of it.
                    EXPECT_TRUE(read.status == 0 || failures.count(read.status) == 1) << read.status;
                    EXPECT_TRUE(wrote == 0 || failures.count(wrote) == 1) << wrote;
                    failed += (read.status != 0) + (wrote != 0);
                }
            }
            if (relay == &telegramRelay) {
                EXPECT_EQ(failed > 0, !row.delivered) << "the fault never reached a transfer";
            }
            // Advises run through the same line: each cycle ends with a status, and the stop with 0x8000.
            Results::Get().Clear();
            BYTE buffer[4] = {};
            DWORD advise = 0;
            ASSERT_EQ(api().Advise(words, 10, FALSE, buffer, sizeof buffer, completion, 7, &advise), 0u);
            ASSERT_TRUE(Results::Get().WaitFor(7, 2, 10'000ms));
            EXPECT_EQ(api().Stop(advise), 0u);
            EXPECT_EQ(api().Wait(advise, 10'000), 0u);
            EXPECT_EQ(api().Clear(advise), 0u);
            const std::vector<Result> results = Results::Get().Of(7);
            EXPECT_EQ(results.back().status, kStopped);
            for (std::size_t i = 0; i + 1 < results.size(); ++i) {
                EXPECT_TRUE(results[i].status == 0 || failures.count(results[i].status) == 1) << results[i].status;
            }
            relay->SetRules({});
            // Bytes a damaged dialogue set off may still be on their way and spoil the first exchanges on the
            // good line; the line is usable again once they have drained.
            DWORD wrote = WriteOnce(word, value);
            for (int attempt = 0; attempt < 5 && wrote != 0; ++attempt) wrote = WriteOnce(word, value);
            EXPECT_EQ(wrote, 0u);
            const Outcome after = ReadOnce(words, 4);
            EXPECT_EQ(after.status, 0u);
            EXPECT_EQ(after.data, pair);
        }
    }
    EXPECT_EQ(telegrams.LoadBlock('D', 5, 0, 4), Hex("10 03 10 10"));
    EXPECT_EQ(programming.LoadMemory(0x2000, 4), Hex("10 03 10 10"));
}

TEST_F(RelayTest, TerminateUnderLoadEndsEveryQueuedTaskWith0x8000) {
    // The first transfer (a read) stays on the wire, cancelled by the stop.
    const DWORD word = Point("PLC", "DB5DW0KH", VT_UI2);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), telegrams.Gate(), word, completion, 40, 2,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace quarnel_test
