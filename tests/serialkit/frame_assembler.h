#pragma once
// Cuts a byte stream into frames, for the relay (which counts frames to aim its faults) and for scripted
// peers (which answer whole frames). A frame ends when the caller's completion function accepts the
// bytes so far, when the line has been quiet for the gap after its last byte, or when the caller ends it
// (the relay does when the other direction spoke). Not thread-safe: one thread feeds it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "tests/serialkit/fd_io.h"

namespace serialkit {

using FrameComplete = std::function<bool(std::span<const std::uint8_t> frameSoFar)>;

struct FrameRule {
    FrameComplete complete;  // may be empty: frames then end by the gap alone
    Milliseconds gap{20};    // must be above zero
};

class FrameAssembler {
public:
    using Clock = std::chrono::steady_clock;

    // Where a byte landed: its frame (counted from 0) and its index in that frame.
    struct Position {
        std::size_t frame = 0;
        std::size_t index = 0;
    };

    explicit FrameAssembler(FrameRule rule) : rule_(std::move(rule)) {}

    Position Add(std::uint8_t byte, Clock::time_point when);

    // The frame in progress, once it is complete or has been quiet for the gap at `now`; taking it ends it.
    std::optional<Bytes> Take(Clock::time_point now);

    // Ends the frame in progress, complete or not: the next byte starts a new frame.
    void Break() { ended_ = true; }

    // When the frame in progress ends by the gap; nullopt when no frame is open.
    std::optional<Clock::time_point> QuietDeadline() const;

    // Frames begun so far: the next byte that starts a frame starts frame number FramesStarted().
    std::size_t FramesStarted() const { return started_; }

private:
    bool Ended(Clock::time_point now) const;

    FrameRule rule_;
    Bytes current_;
    bool ended_ = false;  // the frame in current_ is over; the next byte starts another
    Clock::time_point last_{};
    std::size_t started_ = 0;
};

}  // namespace serialkit
