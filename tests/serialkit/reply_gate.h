#pragma once
// A gate a simulated peer passes before it answers a request, so a test can keep the code under test
// waiting for a reply at a point it chooses (and queue more work meanwhile) without any sleep: arm the gate
// for the next requests, wait until one is held, do what must happen while it is held, release it.
//
// Threads: Pass is called by the peer's serving thread; every other call from any thread.
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "tests/serialkit/fd_io.h"

namespace serialkit {

class ReplyGate {
public:
    // The next `count` requests are held (added to any still armed).
    void Arm(std::size_t count = 1);
    // Before answering: returns at once when not armed; else holds until this request is released, or
    // until the gate is opened.
    void Pass();
    // Waits until `count` requests have been held since the gate was made.
    bool WaitHeld(std::size_t count, Milliseconds limit = kGenerous) const;
    // Lets the oldest held request go.
    void Release();
    // Lets every request go, now and later (a peer that shuts down must not stay held).
    void Open();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::size_t armed_ = 0;     // guarded by mutex_
    std::size_t held_ = 0;      // guarded by mutex_
    std::size_t released_ = 0;  // guarded by mutex_
    bool open_ = false;         // guarded by mutex_
};

}  // namespace serialkit
