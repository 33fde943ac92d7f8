#pragma once
// A serial port's clock that moves only when a test moves it, so a port's deadlines and gaps are reached
// exactly, without waiting for them.
//
// A port that waits on it blocks until the line or a cancel wakes it, or the test moves the time on
// (Advance); the clock counts every such block, so a test can wait until the port has taken in what it
// did last and is waiting again. A test may also have something happen each time the port looks at the
// clock, to read it or to wait on it (OnLook): a line that never goes quiet, a byte per look.
//
// Threads: the port's thread calls Now, PollTimeout and Woken; the test's thread the rest. One port per
// clock (a wake is taken by whichever port sees it first).
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "platform/win32/serial_port.h"
#include "tests/serialkit/fd_io.h"

namespace serialkit {

class ManualSerialClock final : public qy::SerialClock {
public:
    ManualSerialClock();  // throws std::system_error

    TimePoint Now() override;
    int PollTimeout(TimePoint until) override;
    int WakeHandle() override { return wake_.fd(); }
    void Woken() override;

    // Moves the time on and wakes a waiting port.
    void Advance(Milliseconds by);
    // The time since the clock was made.
    Milliseconds Elapsed();
    // Runs on the port's thread each time the port reads the clock or is about to wait on it, before the
    // time is read (it may Advance). Set it while no port uses the clock.
    void OnLook(std::function<void()> action) { onLook_ = std::move(action); }

    // How often a port has blocked on the clock so far.
    std::size_t Blocks();
    // Waits until the port has blocked more than `blocks` times, or Finish was called; false when neither
    // happened within kGenerous.
    bool AwaitBlockAfter(std::size_t blocks);
    // The transfer on the port has returned: ends every AwaitBlockAfter.
    void Finish();
    bool Finished();

private:
    StopSignal wake_;
    std::function<void()> onLook_;
    std::mutex mutex_;
    std::condition_variable changed_;
    TimePoint now_{};
    std::size_t blocks_ = 0;
    bool finished_ = false;
};

}  // namespace serialkit
