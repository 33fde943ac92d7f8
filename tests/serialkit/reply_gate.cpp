/*
 * Holds a counted number of Pass calls on a condition variable until matching releases arrive or
 * the gate is opened for good.
 */
#include "tests/serialkit/reply_gate.h"

namespace serialkit {

void ReplyGate::Arm(std::size_t count) {
    std::lock_guard lock(mutex_);
    armed_ += count;
}

void ReplyGate::Pass() {
    std::unique_lock lock(mutex_);
    if (armed_ == 0 || open_) {
        return;
    }
    --armed_;
    // Held calls are numbered, so they leave in order: the third waits until released_ reaches 3.
    const std::size_t mine = ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || released_ >= mine; });
}

bool ReplyGate::WaitHeld(std::size_t count, Milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return held_ >= count; });
}

void ReplyGate::Release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
}

void ReplyGate::Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

}  // namespace serialkit
