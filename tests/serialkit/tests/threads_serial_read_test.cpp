// Serial port transfers against a second thread: bytes that trickle in, and a cancel from the stop path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/win32/serial_port.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_pair.h"

namespace {

using namespace std::chrono_literals;
using qy::SerialEnd;
using qy::SerialPort;
using qy::SerialTransfer;
using serialkit::Bytes;
using serialkit::PtyPair;
using Clock = std::chrono::steady_clock;

// Opens the port on the slave side while a second thread or the test works on the other end. pty
// is declared before port, so the port is closed before the terminal goes away.
class SerialThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(port.Open(pty.slavePath()), ERROR_SUCCESS); }

    PtyPair pty;
    SerialPort port;
};

// The pauses between pieces are the stimulus (a slow device), not a wait for an outcome.
TEST_F(SerialThreadsTest, BytesSplitAcrossManyWritesMakeOneRead) {
    const Bytes reply = serialkit::Hex("11 03 06 AE 41 56 52 43 40 49 AD");
    std::thread device([&] {
        for (std::size_t i = 0; i < reply.size(); i += 2) {
            const std::size_t n = std::min<std::size_t>(2, reply.size() - i);
            serialkit::WriteAll(pty.master(), std::span(reply).subspan(i, n));
            std::this_thread::sleep_for(15ms);
        }
    });
    Bytes buffer(reply.size());
    // 10 s bounds the whole read and 500 ms the silence between bytes. The pauses of 15 ms stay
    // well below that, so the six pieces (five of 2 bytes, one of 1) make one complete read.
    const auto result = port.Read(buffer, 10s, 500ms);
    device.join();
    EXPECT_EQ(result.end, SerialEnd::Complete);
    EXPECT_EQ(buffer, reply);
}

TEST_F(SerialThreadsTest, ALineThatNeverGoesQuietEndsAtTheDeadline) {
    std::atomic<bool> stop{false};
    std::thread chatter([&] {
        const Bytes one{0x55};
        while (!stop.load()) {
            serialkit::WriteAll(pty.master(), one);
            std::this_thread::sleep_for(5ms);
        }
    });
    // Far larger than what can arrive: one byte per 5 ms gives about 60 in 300 ms. The gaps also
    // stay under the 200 ms silence limit, which leaves the deadline as the way to end.
    Bytes buffer(1 << 16);
    const auto start = Clock::now();
    const auto result = port.Read(buffer, 300ms, 200ms);
    const auto took = Clock::now() - start;
    stop = true;
    chatter.join();
    EXPECT_EQ(result.end, SerialEnd::Deadline);
    EXPECT_GT(result.count, 0u);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
}

// The stop path cancels from its own thread; the transfer must come back long before its deadline.
TEST_F(SerialThreadsTest, ACancelFromAnotherThreadEndsAWaitingTransferPromptly) {
    const struct {
        const char* what;
        std::function<SerialTransfer(SerialPort&)> transfer;
    } cases[] = {
        {"read of a silent line",
         [](SerialPort& p) {
             Bytes buffer(8);
             return p.Read(buffer, 30s, 30s);
         }},
        {"write to a line nobody drains",
         [](SerialPort& p) {
             const Bytes flood(1 << 20, 0xAA);
             return p.Write(flood, 30s);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the cancel of the previous case, which would otherwise end this transfer at once.
        // It must run before the thread starts, or it could wipe out the new cancel.
        port.ResetCancel();
        std::promise<void> started;
        const auto start = Clock::now();
        auto done = std::async(std::launch::async, [&] {
            // Set before the transfer begins, so Cancel may arrive first; the transfer must report
            // Cancelled in that order too.
            started.set_value();
            return c.transfer(port);
        });
        started.get_future().wait();
        port.Cancel();
        // The transfers allow themselves 30 s, so one that misses the cancel is still running
        // after 10 s and fails here.
        ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
        const auto result = done.get();
        EXPECT_EQ(result.end, SerialEnd::Cancelled);
        EXPECT_EQ(result.error, ERROR_OPERATION_ABORTED);
        EXPECT_LT(Clock::now() - start, 10s);
    }
}

}  // namespace
