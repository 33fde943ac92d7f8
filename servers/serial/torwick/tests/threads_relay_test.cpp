// The Torwick server through the serial kit's relay, with bytes dropped, corrupted, split and delayed on the
// way: every read, write and advise still ends with a status (no hang, no lost completion), the item stays
// usable once the line is good again, and TerminateVEXAServer under load ends every queued task with
// 0x8000.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/torwick/tests/torwick_relay_fixture.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/relay_cases.h"
#include "tests/serverhost/task_load.h"

namespace torwick_test {
namespace {

using namespace std::chrono_literals;
using serialkit::Direction;
using serialkit::Fault;
using serialkit::Hex;
using serialkit::RelayRule;

class RelayTest : public RelayFixture {};

TEST_F(RelayTest, EveryTransferEndsWithAStatusWhateverTheLineDoes) {
    const DWORD word = Point("PLC", "%MW0", VT_UI2, 2);
    const Bytes value = Hex("59 F1 34 12");
    const std::set<DWORD> failures = {32828, 32842, 32843, 32844, 32845, 32800};
    ExpectEveryTransferEndsWithAStatus(relay, word, value, completion, failures, {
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
    });
    EXPECT_EQ(controller.Load(0, 4), Hex("F1 59 12 34"));
}

TEST_F(RelayTest, TerminateUnderLoadEndsEveryQueuedTaskWith0x8000) {
    // The first transfer (a read) stays on the wire, cancelled by the stop.
    const DWORD word = Point("PLC", "%MW0", VT_UI2);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), controller.Gate(), word, completion, 40, 2,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace torwick_test
