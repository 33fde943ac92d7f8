/*
 * Keeps one frame at a time, with its last byte's time and an ended flag. A finished frame stays
 * in current_ until Take moves it out, but the next Add discards it, so whoever wants the bytes
 * must take them first.
 */
#include "tests/serialkit/frame_assembler.h"

#include <utility>

namespace serialkit {

bool FrameAssembler::Ended(Clock::time_point now) const {
    return !current_.empty() && (ended_ || now - last_ >= rule_.gap);
}

FrameAssembler::Position FrameAssembler::Add(std::uint8_t byte, Clock::time_point when) {
    if (Ended(when)) current_.clear();
    if (current_.empty()) {
        ended_ = false;
        ++started_;
    }
    current_.push_back(byte);
    last_ = when;
    if (rule_.complete && rule_.complete(current_)) ended_ = true;
    return {started_ - 1, current_.size() - 1};
}

std::optional<Bytes> FrameAssembler::Take(Clock::time_point now) {
    if (!Ended(now)) return std::nullopt;
    Bytes frame = std::move(current_);
    current_.clear();
    ended_ = false;
    return frame;
}

std::optional<FrameAssembler::Clock::time_point> FrameAssembler::QuietDeadline() const {
    if (current_.empty()) return std::nullopt;
    // Already past, so a wait until this time ends at once.
    if (ended_) return last_;
    return last_ + rule_.gap;
}

}  // namespace serialkit
