#pragma once
// The Hollend server behind the serial kit's fault-injecting relay, with the test slave on its far side:
// device "PLC" (slave 1, two retries), V2000 and V2001 holding 1234 and 5678. Shared by the relay tests and
// the soak.
#include <gtest/gtest.h>

#include "servers/serial/hollend/tests/directnet_simulator.h"
#include "tests/serverhost/hollend_host.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/relay_cases.h"

namespace qy::hollend::test {

using hollend_test::DirectNetSimulator;
using hollend_test::SimSlave;
using qy::test::Results;

class RelayFixture : public qy::test::RelayHostTest<HollendHostTest> {
protected:
    void SetUp() override {
        RelayHostTest::SetUp();
        Results::Get().Clear();
        sim.AddSlave(1);
        sim.Edit(1, [](SimSlave& s) { s.SetWord(0x401, 0x1234); s.SetWord(0x402, 0x5678); });
        Start({{"COM1", relay.OursPath(), 300}}, {{"PLC", "1", "COM1", Settings(2, 100)}});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
    }
    void TearDown() override {
        sim.Gate().Open();
        RelayHostTest::TearDown();
    }

    serialkit::PtyRelay relay;
    serialkit::UniqueFd peerEnd = serialkit::OpenRawTty(relay.PeerPath());
    DirectNetSimulator sim{peerEnd.get()};
    DWORD completion = 0;
};

}  // namespace qy::hollend::test
