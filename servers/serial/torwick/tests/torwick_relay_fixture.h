#pragma once
// The Torwick server behind the serial kit's fault-injecting relay, with the test controller on its far
// side: device "PLC" (slave 1, many retries: each failure reports its own status), word 0 holding
// F1 59 12 34. Shared by the relay tests and the soak.
#include <gtest/gtest.h>

#include "tests/serverhost/torwick_host.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/relay_cases.h"

namespace torwick_test {

using serialkit::Hex;

class RelayFixture : public qy::test::RelayHostTest<TorwickHostTest> {
protected:
    void SetUp() override {
        RelayHostTest::SetUp();
        Results::Get().Clear();
        controller.Store(0, Hex("F1 59 12 34"));
        // Many retries: each failure reports its own status rather than the device being offline.
        Start({{"COM1", relay.OursPath()}}, {{"PLC", "1", "COM1", "1000:800"}});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
    }
    void TearDown() override {
        controller.Gate().Open();
        RelayHostTest::TearDown();
    }

    serialkit::PtyRelay relay{TorwickFrames()};
    serialkit::UniqueFd peerEnd = serialkit::OpenRawTty(relay.PeerPath());
    TorwickSimulator controller{peerEnd.get(), 1, 0xF};
    DWORD completion = 0;
};

}  // namespace torwick_test
