// The scripted peer: frames cut by a completion function or by silence, answered from the table first,
// then by the callback, or not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serialkit/scripted_peer.h"

namespace {

using namespace std::chrono_literals;
using serialkit::Bytes;
using serialkit::FrameRule;
using serialkit::Hex;
using serialkit::PtyPair;
using serialkit::ScriptedPeer;

// Frames of the form: start byte, length, that many data bytes.
bool LengthPrefixedComplete(std::span<const std::uint8_t> frame) {
    return frame.size() >= 2 && frame.size() == 2u + frame[1];
}

class ScriptedPeerTest : public ::testing::Test {
protected:
    PtyPair pty;
    serialkit::UniqueFd line = serialkit::OpenRawTty(pty.slavePath());
};

TEST_F(ScriptedPeerTest, AnswersFromTheTableThenTheCallbackOrNotAtAll) {
    ScriptedPeer peer(pty.master(), FrameRule{LengthPrefixedComplete, 10s});
    peer.Answer(Hex("02 01 AA"), Hex("06"));
    peer.SetResponder([](const Bytes& request) {
        if (request[2] == 0xFF) return Bytes{};  // a frame the device ignores
        return Bytes(request.rbegin(), request.rend());
    });
    // Back to back in one write: only the completion function can tell where each frame ends.
    ASSERT_TRUE(serialkit::WriteAll(line.get(), Hex("02 01 AA" "02 01 FF" "02 02 10 20")));
    ASSERT_TRUE(peer.WaitForRequests(3));
    EXPECT_EQ(peer.Requests(), (std::vector<Bytes>{Hex("02 01 AA"), Hex("02 01 FF"), Hex("02 02 10 20")}));
    EXPECT_EQ(serialkit::ReadUpTo(line.get(), 5), Hex("06" "20 10 02 02"));

    // The table wins over the callback for as long as its row is there.
    ASSERT_TRUE(serialkit::WriteAll(line.get(), Hex("02 01 AA")));
    ASSERT_TRUE(peer.WaitForRequests(4));
    EXPECT_EQ(serialkit::ReadUpTo(line.get(), 1), Hex("06"));
}

// The pauses inside the frame are the stimulus: a device that sends a frame in pieces.
TEST_F(ScriptedPeerTest, WithoutACompletionFunctionSilenceEndsTheFrame) {
    ScriptedPeer peer(pty.master(), FrameRule{{}, 300ms});
    peer.SetResponder([](const Bytes& request) { return Bytes{static_cast<std::uint8_t>(request.size())}; });
    for (const char* piece : {"01 02", "03", "04 05 06"}) {
        ASSERT_TRUE(serialkit::WriteAll(line.get(), Hex(piece)));
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(peer.WaitForRequests(1));
    EXPECT_EQ(peer.Requests(), std::vector<Bytes>{Hex("01 02 03 04 05 06")});
    EXPECT_EQ(serialkit::ReadUpTo(line.get(), 1), Hex("06"));
}

}  // namespace
