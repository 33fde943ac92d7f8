#include "tests/serialkit/pty_relay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace serialkit {
namespace {

using Clock = std::chrono::steady_clock;

bool Chooses(const RelayRule& rule, std::size_t relativeFrame, std::size_t index) {
    if (rule.frame && *rule.frame != relativeFrame) return false;
    return index >= rule.from && index - rule.from < rule.count;
}

}  // namespace

PtyRelay::PtyRelay(FrameRule frames)
    : lanes_{Lane(frames), Lane(frames)} {
    thread_ = std::thread([this] { Run(); });
}

PtyRelay::~PtyRelay() {
    stop_.Raise();
    thread_.join();
}

void PtyRelay::SetRules(std::vector<RelayRule> rules) {
    std::lock_guard lock(mutex_);
    rules_.clear();
    for (auto& rule : rules) {
        rules_.push_back({rule, framesStarted_[static_cast<int>(rule.direction)]});
    }
}

std::vector<RelayLogEntry> PtyRelay::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void PtyRelay::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
    log_.shrink_to_fit();
}

Bytes PtyRelay::Received(Direction direction) const {
    std::lock_guard lock(mutex_);
    Bytes bytes;
    for (const auto& entry : log_) {
        if (entry.direction == direction) bytes.push_back(entry.byte);
    }
    return bytes;
}

bool PtyRelay::WaitForReceived(Direction direction, std::size_t count, Milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return received_.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(std::count_if(log_.begin(), log_.end(), [&](const RelayLogEntry& e) {
                   return e.direction == direction;
               })) >= count;
    });
}

int PtyRelay::To(Direction direction) const {
    return direction == Direction::ToPeer ? peer_.master() : ours_.master();
}

void PtyRelay::Run() {
    for (;;) {
        std::array<pollfd, 3> fds{pollfd{stop_.fd(), POLLIN, 0}, pollfd{ours_.master(), POLLIN, 0},
                                  pollfd{peer_.master(), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), NextTimeoutMs()) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (fds[1].revents & POLLIN) Receive(Direction::ToPeer, ours_.master());
        if (fds[2].revents & POLLIN) Receive(Direction::ToOurs, peer_.master());
        Forward(Clock::now());
    }
}

void PtyRelay::Receive(Direction direction, int from) {
    std::array<std::uint8_t, 512> chunk{};
    const ssize_t n = ::read(from, chunk.data(), chunk.size());
    if (n <= 0) return;
    const auto when = Clock::now();
    // A reply ends the request before it, and the next request ends the reply.
    LaneOf(direction == Direction::ToPeer ? Direction::ToOurs : Direction::ToPeer).frames.Break();
    {
        std::lock_guard lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) Route(direction, chunk[static_cast<std::size_t>(i)], when);
    }
    received_.notify_all();
}

// Called with mutex_ held.
void PtyRelay::Route(Direction direction, std::uint8_t byte, Clock::time_point when) {
    Lane& lane = LaneOf(direction);
    const auto position = lane.frames.Add(byte, when);
    framesStarted_[static_cast<int>(direction)] = lane.frames.FramesStarted();

    unsigned faults = 0;
    std::uint8_t out = byte;
    auto due = std::max(when, lane.lastDue);
    for (const auto& active : rules_) {
        const RelayRule& rule = active.rule;
        if (rule.direction != direction || position.frame < active.firstFrame) continue;
        if (!Chooses(rule, position.frame - active.firstFrame, position.index)) continue;
        faults |= static_cast<unsigned>(rule.fault);
        switch (rule.fault) {
            case Fault::Delay: due = std::max(due, when + rule.pause); break;
            case Fault::Split: due = std::max(due, lane.lastDue + rule.pause); break;
            case Fault::Corrupt: out = static_cast<std::uint8_t>(out ^ rule.mask); break;
            case Fault::Drop:
            case Fault::Duplicate: break;
        }
    }
    log_.push_back({direction, byte, when, position.frame, position.index, faults});
    if (faults & static_cast<unsigned>(Fault::Drop)) return;
    const int copies = (faults & static_cast<unsigned>(Fault::Duplicate)) ? 2 : 1;
    for (int i = 0; i < copies; ++i) lane.out.push_back({due, out});
    lane.lastDue = due;
}

void PtyRelay::Forward(Clock::time_point now) {
    for (const Direction direction : {Direction::ToPeer, Direction::ToOurs}) {
        Lane& lane = LaneOf(direction);
        Bytes chunk;
        while (!lane.out.empty() && lane.out.front().due <= now) {
            chunk.push_back(lane.out.front().byte);
            lane.out.pop_front();
        }
        if (!chunk.empty()) WriteAll(To(direction), chunk);
    }
}

int PtyRelay::NextTimeoutMs() const {
    std::optional<Clock::time_point> next;
    for (const Lane& lane : lanes_) {
        if (!lane.out.empty() && (!next || lane.out.front().due < *next)) next = lane.out.front().due;
    }
    return PollTimeout(next);
}

}  // namespace serialkit
