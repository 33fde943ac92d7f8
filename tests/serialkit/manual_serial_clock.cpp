/*
 * Holds a time that Advance moves under the lock before raising the wake descriptor, so a woken
 * port sees the new time. PollTimeout counts a block only when the deadline still lies ahead.
 */
#include "tests/serialkit/manual_serial_clock.h"

#include <unistd.h>

#include <cstdint>

namespace serialkit {

ManualSerialClock::ManualSerialClock() = default;

ManualSerialClock::TimePoint ManualSerialClock::Now() {
    // Called before locking, since the action may call Advance, which takes the same mutex.
    if (onLook_) onLook_();
    std::lock_guard lock(mutex_);
    return now_;
}

int ManualSerialClock::PollTimeout(TimePoint until) {
    if (onLook_) onLook_();
    std::lock_guard lock(mutex_);
    if (now_ >= until) return 0;
    ++blocks_;
    changed_.notify_all();
    return -1;
}

void ManualSerialClock::Woken() {
    // One read clears the whole count, however many times Advance raised it.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_.fd(), &count, sizeof count);
}

void ManualSerialClock::Advance(Milliseconds by) {
    {
        std::lock_guard lock(mutex_);
        now_ += by;
    }
    wake_.Raise();
}

Milliseconds ManualSerialClock::Elapsed() {
    std::lock_guard lock(mutex_);
    return std::chrono::duration_cast<Milliseconds>(now_.time_since_epoch());
}

std::size_t ManualSerialClock::Blocks() {
    std::lock_guard lock(mutex_);
    return blocks_;
}

bool ManualSerialClock::AwaitBlockAfter(std::size_t blocks) {
    std::unique_lock lock(mutex_);
    // Take the count from Blocks before acting: a block that comes before this wait then still
    // satisfies it.
    return changed_.wait_for(lock, kGenerous, [&] { return blocks_ > blocks || finished_; });
}

void ManualSerialClock::Finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

bool ManualSerialClock::Finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

}  // namespace serialkit
