#pragma once
// The Kembrel server behind the serial kit's fault-injecting relay, with the test controller on its far
// side: device "PLC" (station 00, PC FF), D0 holding F159 and D1 1234. Shared by the relay tests and
// the soak.
#include <gtest/gtest.h>

#include "tests/serverhost/kembrel_host.h"
#include "servers/serial/kembrel/tests/mitsubishi_simulator.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/relay_cases.h"

namespace kembrel_test {

class RelayFixture : public qy::test::RelayHostTest<KembrelHostTest> {
protected:
    void SetUp() override {
        RelayHostTest::SetUp();
        Results::Get().Clear();
        controller.Set("D", 0, 0xF159);
        controller.Set("D", 1, 0x1234);
        Start({{"COM1", relay.OursPath(), 800}}, {Device("PLC", "Station=00;PC=FF;Wait=0;Batch=1")});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
    }
    void TearDown() override {
        controller.Gate().Open();
        RelayHostTest::TearDown();
    }

    serialkit::PtyRelay relay{MitsubishiFrames()};
    serialkit::UniqueFd peerEnd = serialkit::OpenRawTty(relay.PeerPath());
    MitsubishiSimulator controller{peerEnd.get()};
    DWORD completion = 0;
};

}  // namespace kembrel_test
