// The Torwick server through the serial kit's relay, with bytes dropped, corrupted, split and delayed on the
// way: every read, write and advise still ends with a status (no hang, no lost completion), the item stays
// usable once the line is good again, and TerminateVEXAServer under load ends every queued task with
// 0x8000.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/com/oleauto.h"
#include "servers/serial/torwick/tests/torwick_host.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/relay_checks.h"

namespace torwick_test {
namespace {

using namespace std::chrono_literals;
using serialkit::Direction;
using serialkit::Fault;
using serialkit::Hex;

class RelayTest : public qy::test::RelayChecks<TorwickHostTest> {
protected:
    void SetUp() override {
        RelayChecks::SetUp();
        Results::Get().Clear();
        controller.Store(0, Hex("F1 59 12 34"));
        // Many retries: each failure reports its own status rather than the device being offline.
        Start({{"COM1", relay.OursPath()}}, {{"PLC", "1", "COM1", "1000:800"}});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
    }
    void TearDown() override {
        controller.Gate().Open();
        RelayChecks::TearDown();
    }

    serialkit::PtyRelay relay{TorwickFrames()};
    serialkit::UniqueFd peerEnd = serialkit::OpenRawTty(relay.PeerPath());
    TorwickSimulator controller{peerEnd.get(), 1, 0xF};
    DWORD completion = 0;
};

TEST_F(RelayTest, EveryTransferEndsWithAStatusWhateverTheLineDoes) {
    const DWORD word = Point("PLC", "%MW0", VT_UI2, 2);
    ExpectEveryTransferEnds(relay, word, Hex("59 F1 34 12"), completion, {32828, 32842, 32843, 32844, 32845, 32800},
                            {
                                {"a reply byte dropped", {{Direction::ToOurs, Fault::Drop, {}, 5, 1}}, false},
                                {"a reply's check byte dropped", {{Direction::ToOurs, Fault::Drop, {}, 9, 1}}, false},
                                {"a reply byte corrupted",
                                 {{Direction::ToOurs, Fault::Corrupt, {}, 7, 1, 0ms, 0x02}}, false},
                                {"the start bytes corrupted",
                                 {{Direction::ToOurs, Fault::Corrupt, {}, 1, 1, 0ms, 0x40}}, false},
                                {"the slave byte corrupted",
                                 {{Direction::ToOurs, Fault::Corrupt, {}, 5, 1, 0ms, 0x0E}}, false},
                                {"a request byte dropped", {{Direction::ToPeer, Fault::Drop, {}, 4, 1}}, false},
                                {"a request byte corrupted",
                                 {{Direction::ToPeer, Fault::Corrupt, {}, 6, 1, 0ms, 0x10}}, false},
                                {"a reply byte duplicated", {{Direction::ToOurs, Fault::Duplicate, {}, 8, 1}}, false},
                                {"replies split mid-way", {{Direction::ToOurs, Fault::Split, {}, 6, 1, 40ms}}, true},
                                {"replies delayed",
                                 {{Direction::ToOurs, Fault::Delay, {}, 0, serialkit::kEveryByte, 30ms}}, true},
                            });
    EXPECT_EQ(controller.Load(0, 4), Hex("F1 59 12 34"));
}

TEST_F(RelayTest, TerminateUnderLoadEndsEveryQueuedTaskWith0x8000) {
    ExpectTerminateEndsQueuedTasks(Point("PLC", "%MW0", VT_UI2), completion, controller.Gate());
}

}  // namespace
}  // namespace torwick_test
