// The DirectNET server through the serial kit's relay, with bytes dropped, corrupted, duplicated, split and
// delayed on the way: every read, write and advise still ends with a status (no hang, no lost completion),
// the item stays usable once the line is good again, and TerminateVEXAServer under load ends every queued
// task with 0x8000.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "platform/com/oleauto.h"
#include "servers/serial/hollend/tests/hollend_relay_fixture.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/relay_cases.h"
#include "tests/serverhost/task_load.h"

namespace qy::hollend::test {
namespace {

using namespace std::chrono_literals;
using hollend_test::DirectNetSimulator;
using hollend_test::SimSlave;
using qy::test::Results;
using serialkit::Direction;
using serialkit::Fault;

class RelayTest : public RelayFixture {};

TEST_F(RelayTest, EveryTransferEndsWithAStatusWhateverTheLineDoes) {
    const DWORD word = Point("PLC", "DW:2000", VT_UI2, 2);
    // 32807: an advise cycle that found no free result slot while a failing transfer held the line.
    // Indices count in the answers: the enquiry's (N, slave, ACK) and the header's (ACK, STX, 4 bytes, ETX, LRC).
    ExpectEveryTransferEndsWithAStatus(
        relay, word, {0x34, 0x12, 0x78, 0x56}, completion, {32823, 32828, 32800, 32807},
        {
            {"an answer byte dropped", {{Direction::ToOurs, Fault::Drop, {}, 2, 1}}, false},
            {"a block's LRC dropped", {{Direction::ToOurs, Fault::Drop, {}, 6, 1}}, false},
            {"an answer byte corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 2, 1, 0ms, 0x40}}, false},
            {"a data byte corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 3, 1, 0ms, 0x01}}, false},
            {"a request byte dropped", {{Direction::ToPeer, Fault::Drop, {}, 1, 1}}, false},
            {"a request byte corrupted", {{Direction::ToPeer, Fault::Corrupt, {}, 5, 1, 0ms, 0x10}}, false},
            {"an answer byte duplicated", {{Direction::ToOurs, Fault::Duplicate, {}, 0, 1}}, false},
            {"answers split mid-way", {{Direction::ToOurs, Fault::Split, {}, 2, 1, 40ms}}, true},
            {"answers delayed", {{Direction::ToOurs, Fault::Delay, {}, 0, serialkit::kEveryByte, 30ms}}, true},
        });
    sim.Edit(1, [](SimSlave& s) { EXPECT_EQ(s.Word(0x401), 0x1234); EXPECT_EQ(s.Word(0x402), 0x5678); });
}

TEST_F(RelayTest, TerminateUnderLoadEndsEveryQueuedTaskWith0x8000) {
    // The first transfer (a read) stays on the wire, cancelled by the stop.
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), sim.Gate(), Point("PLC", "DW:2000", VT_UI2), completion, 40, 2,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace qy::hollend::test
