// How long a receive waits: the latency of the reply, at most the time-out byte x the unit, and without
// limit for a byte of 0 (ended here by closing the path from another thread).
#include <chrono>
#include <future>
#include <thread>

#include "platform/netlib/tests/standin_fixture.h"

namespace qy::netlib::test {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

TEST_F(StandIn, AReceiveWaitsTheLatencyButNoLongerThanItsTimeOut) {
    net_.SetTimeoutUnit(20000);  // 20 ms a step
    // A latency far beyond the time-out: a receive that starts late on a loaded machine still times out.
    net_.SetLatency(1000000);    // 1 s
    const std::uint32_t path = net_.Open("DM.9", 0);
    ASSERT_NE(path, 0u);
    std::array<std::uint8_t, 256> area{};

    // Three steps (60 ms) are short of the latency: a time-out, not before 60 ms.
    ASSERT_EQ(Send(path, {0, 3, 0, 0, 0, 1}, 3), 0);
    auto start = Steady::now();
    EXPECT_EQ(Receive(path, area, 3), kNetlibTimedOut);
    EXPECT_GE(Steady::now() - start, 60ms);

    // The first reply, too slow for its receive, still comes in: the next receive finds it before the reply
    // to its own request.
    ASSERT_EQ(Send(path, {0, 4, 0, 0, 0, 1}, 100), 0);
    EXPECT_EQ(Receive(path, area, 100), 0);
    EXPECT_EQ(area[1], 3);
}

TEST_F(StandIn, ATimeOutByteOfZeroWaitsWithoutLimit) {
    net_.SetTimeoutUnit(1);  // a step of 1 µs: a limited wait would end at once
    net_.SetLatency(50000);
    const std::uint32_t path = net_.Open("DM.10", 1);
    ASSERT_NE(path, 0u);
    std::array<std::uint8_t, 256> area{};
    ASSERT_EQ(Send(path, {0, 3, 0, 0, 0, 1}, 0), 0);
    const auto start = Steady::now();
    EXPECT_EQ(Receive(path, area, 0), 0);
    EXPECT_GE(Steady::now() - start, 50ms);
    EXPECT_EQ(area[1], 3);

    // A silent slave and no limit: the receive is still waiting when the path is closed under it.
    ASSERT_EQ(net_.SetSilent(1, "DM.10", 1), 0);
    ASSERT_EQ(Send(path, {0, 3, 0, 0, 0, 1}, 0), 0);
    auto waiting = std::async(std::launch::async, [&] { return net_.Receive(path, area.data(), 0); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(net_.Close(path), 0);
    EXPECT_EQ(waiting.get(), kNetlibPathClosed);
}

}  // namespace
}  // namespace qy::netlib::test
