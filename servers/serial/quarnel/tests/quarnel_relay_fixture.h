#pragma once
// The Quarnel server behind two of the serial kit's fault-injecting relays, with a test controller on the
// far side of each: device "PLC" on 3964R and device "Port" on AS511, data block 5 holding 10 03 10 10 on
// both. Shared by the relay tests and the soak.
#include <gtest/gtest.h>

#include "tests/serverhost/quarnel_host.h"
#include "servers/serial/quarnel/tests/s5_simulator.h"
#include "tests/serialkit/pty_relay.h"

namespace quarnel_test {

using serialkit::Hex;

class RelayFixture : public QuarnelHostTest {
protected:
    void SetUp() override {
        QuarnelHostTest::SetUp();
        Results::Get().Clear();
        telegrams.StoreBlock('D', 5, 0, Hex("10 03 10 10"));
        programming.DefineBlock(5, 0x2000, 8);
        programming.StoreMemory(0x2000, Hex("10 03 10 10"));
        // Many retries: each failure reports its own status rather than the device being offline.
        Start({{"COM1", telegramRelay.OursPath(), 300}, {"COM2", programmingRelay.OursPath(), 300}},
              {{"PLC", "2", "COM1", Settings(1, 1000)}, {"Port", "2", "COM2", Settings(2, 1000)}});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
    }
    void TearDown() override {
        telegrams.Gate().Open();
        programming.Gate().Open();
        QuarnelHostTest::TearDown();
    }

    serialkit::PtyRelay telegramRelay, programmingRelay;
    serialkit::UniqueFd telegramPeer = serialkit::OpenRawTty(telegramRelay.PeerPath());
    serialkit::UniqueFd programmingPeer = serialkit::OpenRawTty(programmingRelay.PeerPath());
    S5Simulator telegrams{telegramPeer.get(), Procedure::k3964R};
    S5Simulator programming{programmingPeer.get(), Procedure::kAS511};
    DWORD completion = 0;
};

}  // namespace quarnel_test
