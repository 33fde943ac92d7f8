// The reply gate: requests pass at once unless armed; armed ones are held in order until released, and
// opening the gate lets every held and later request go.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/serialkit/reply_gate.h"

namespace {

using serialkit::ReplyGate;

// A serving thread that passes the gate `count` times, counting the passes that returned.
class Server {
public:
    Server(ReplyGate& gate, int count)
        : thread_([this, &gate, count] {
              for (int i = 0; i < count; ++i) {
                  gate.Pass();
                  passed_.fetch_add(1);
              }
          }) {}
    ~Server() { thread_.join(); }
    int Passed() const { return passed_.load(); }

private:
    std::atomic<int> passed_{0};
    std::thread thread_;
};

TEST(ReplyGate, UnarmedRequestsPassAtOnce) {
    ReplyGate gate;
    gate.Pass();
    gate.Pass();
    EXPECT_FALSE(gate.WaitHeld(1, serialkit::Milliseconds(0)));
}

TEST(ReplyGate, ArmedRequestsAreHeldOneByOneUntilReleased) {
    ReplyGate gate;
    gate.Arm(2);
    {
        Server server(gate, 3);
        ASSERT_TRUE(gate.WaitHeld(1));
        EXPECT_EQ(server.Passed(), 0);  // nothing returns before its release
        gate.Release();
        ASSERT_TRUE(gate.WaitHeld(2));
        EXPECT_EQ(server.Passed(), 1);
        gate.Release();  // the third request was not armed: the server ends
    }
    EXPECT_FALSE(gate.WaitHeld(3, serialkit::Milliseconds(0)));
}

TEST(ReplyGate, OpeningLetsHeldAndLaterRequestsGo) {
    ReplyGate gate;
    gate.Arm(5);
    {
        Server server(gate, 3);
        ASSERT_TRUE(gate.WaitHeld(1));
        gate.Open();
    }
    EXPECT_FALSE(gate.WaitHeld(2, serialkit::Milliseconds(0)));
}

}  // namespace
