#pragma once
// The Velbrin server behind the serial kit's fault-injecting relay, with the test unit on its far side:
// device "Ana" (an analog unit at address 12, two retries), input 3 holding 1321. Shared by the relay tests
// and the soak.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "servers/serial/velbrin/tests/optomux_simulator.h"
#include "tests/serverhost/velbrin_host.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/callback_results.h"

namespace qy::velbrin::test {

using qy::test::Results;
using velbrin_test::OptomuxSimulator;
using velbrin_test::SimUnit;

inline constexpr int kUnit = 12;
inline constexpr DWORD kTimeoutMs = 150;

// Every status a transfer through a bad line may end with.
inline bool IsLineStatus(DWORD status) {
    return status == 0 || status == 32828 || status == 32904 || status == 32996 || status == 32997 ||
           (status >= 32896 && status <= 33151) || status == 33002 || status == 33003 || status == 33004;
}

inline serialkit::FrameRule Lines() {
    return {[](std::span<const std::uint8_t> f) { return !f.empty() && (f.back() == '\r' || f.back() == '.'); }};
}

class RelayFixture : public VelbrinHostTest {
protected:
    void SetUp() override {
        VelbrinHostTest::SetUp();
        Results::Get().Clear();
        sim.Add(kUnit, SimUnit::Analog());
        sim.Edit(kUnit, [](SimUnit& u) { u.analogInputs[3] = "1321"; });
        Start({{"COM5", relay.OursPath(), kTimeoutMs}}, {Analog("Ana", std::to_string(kUnit), "COM5", Settings(2, 1))});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion_), 0u);
    }
    void TearDown() override {
        sim.Gate().Open();
        VelbrinHostTest::TearDown();
    }

    serialkit::PtyRelay relay{Lines()};
    serialkit::UniqueFd peerEnd{serialkit::OpenRawTty(relay.PeerPath())};
    OptomuxSimulator sim{peerEnd.get()};
    DWORD completion_ = 0;
};

}  // namespace qy::velbrin::test
