#pragma once
// The Baskel server behind the serial kit's fault-injecting relay, with the test controller on its far
// side: device "PLC" (unit 0, already in monitor mode), DM 100 to 139 holding 0x1000 + i. Shared by the
// relay tests and the soak.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "tests/serverhost/baskel_host.h"
#include "servers/serial/baskel/tests/hostlink_simulator.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/callback_results.h"

namespace qy::baskel::test {

using baskel_test::HostLinkSimulator;
using baskel_test::SimController;
using qy::test::Results;

// Wide enough that a loaded machine (sanitizers, parallel tests) does not time out a good reply.
inline constexpr DWORD kTimeoutMs = 400;
inline constexpr DWORD kWords = 40;  // 160 data characters: two reply frames, two write frames
inline constexpr DWORD kBase = 100;

// Every status a transfer through a bad line may end with: the port's time-out and failure, and the unit's
// own range (wrong length, "IC", FCS, the controller's end codes).
inline bool IsLineStatus(DWORD status) {
    return status == 0 || status == 32828 || status == 32800 || status == 32823 ||
           (status >= 32896 && status <= 33072);
}

inline std::uint16_t Stored(DWORD i) { return static_cast<std::uint16_t>(0x1000 + i); }

inline Bytes StoredBytes() {
    Bytes data(2 * kWords);
    for (DWORD i = 0; i < kWords; ++i) {
        const std::uint16_t value = Stored(i);
        std::memcpy(data.data() + 2 * i, &value, 2);
    }
    return data;
}

inline serialkit::FrameRule Lines() {
    return {[](std::span<const std::uint8_t> f) { return !f.empty() && f.back() == '\r'; }};
}

class RelayFixture : public BaskelHostTest {
protected:
    void SetUp() override {
        BaskelHostTest::SetUp();
        Results::Get().Clear();
        sim.Add(0);
        // Already in MONITOR mode: writes are taken without the set-up ("No initialization").
        sim.Edit(0, [](SimController& c) {
            c.monitorMode = true;
            for (DWORD i = 0; i < kWords; ++i) c.Area("DM")[kBase + i] = Stored(i);
        });
        Start({{"COM3", relay.OursPath(), kTimeoutMs}},
              {{"PLC", "0", "COM3", Settings(100), DeviceDef::Form::Text, {}, "No initialization"}});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion_), 0u);
        words_ = Point("PLC", "DM:" + std::to_string(kBase), VT_UI2, kWords);
    }
    void TearDown() override {
        sim.Gate().Open();
        BaskelHostTest::TearDown();
    }

    serialkit::PtyRelay relay{Lines()};
    serialkit::UniqueFd peerEnd{serialkit::OpenRawTty(relay.PeerPath())};
    HostLinkSimulator sim{peerEnd.get()};
    DWORD completion_ = 0;
    DWORD words_ = 0;
};

}  // namespace qy::baskel::test
