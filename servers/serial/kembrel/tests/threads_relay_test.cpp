// The Mitsubishi server through the serial kit's relay, with characters dropped, corrupted, duplicated,
// split and delayed on the way: every read, write and advise still ends with a status (no hang, no lost
// completion), the item stays usable once the line is good again, and TerminateVEXAServer under load ends
// every queued task with 0x8000.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/kembrel/tests/kembrel_relay_fixture.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/relay_cases.h"
#include "tests/serverhost/task_load.h"

namespace kembrel_test {
namespace {

using namespace std::chrono_literals;
using serialkit::Direction;
using serialkit::Fault;
using serialkit::Hex;
using serialkit::RelayRule;

class RelayTest : public RelayFixture {};

TEST_F(RelayTest, EveryTransferEndsWithAStatusWhateverTheLineDoes) {
    const DWORD word = Point("PLC", "11:D0000", VT_UI2, 2);
    const HostBytes value = Hex("59 F1 34 12");
    // Time-out, noise, refusal, sum error, a malformed reply, and offline after five in a row.
    const std::set<DWORD> failures = {32828, 32921, 32919, 32916, 32920, 32827};
    ExpectEveryTransferEndsWithAStatus(relay, word, value, completion, failures, {
        {"a reply character dropped", {{Direction::ToOurs, Fault::Drop, {}, 5, 1}}, false},
        {"a reply's ETX dropped", {{Direction::ToOurs, Fault::Drop, {}, 13, 1}}, false},
        {"a reply character corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 7, 1, 0ms, 0x02}}, false},
        {"the reply's first character corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 0, 1, 0ms, 0x40}}, false},
        {"the reply's station corrupted", {{Direction::ToOurs, Fault::Corrupt, {}, 2, 1, 0ms, 0x01}}, false},
        {"a request character dropped", {{Direction::ToPeer, Fault::Drop, {}, 4, 1}}, false},
        {"a request character corrupted", {{Direction::ToPeer, Fault::Corrupt, {}, 9, 1, 0ms, 0x10}}, false},
        {"a reply character duplicated", {{Direction::ToOurs, Fault::Duplicate, {}, 8, 1}}, false},
        {"replies split mid-way", {{Direction::ToOurs, Fault::Split, {}, 6, 1, 40ms}}, true},
        {"replies delayed", {{Direction::ToOurs, Fault::Delay, {}, 0, serialkit::kEveryByte, 30ms}}, true},
    });
    // A corrupted request is refused by its sum check, never written with the wrong data or address.
    EXPECT_EQ(controller.Get("D", 0), 0xF159u);
    EXPECT_EQ(controller.Get("D", 1), 0x1234u);
    EXPECT_EQ(controller.Get("D", 2), 0u);
}

TEST_F(RelayTest, TerminateUnderLoadEndsEveryQueuedTaskWith0x8000) {
    // The first transfer (a read) stays on the wire, cancelled by the stop.
    const DWORD word = Point("PLC", "11:D0000", VT_UI2);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), controller.Gate(), word, completion, 40, 2,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace kembrel_test
