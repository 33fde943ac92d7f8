/*
 * Moves bytes both ways between two pseudo-terminals on one thread, logging each byte and applying
 * the fault rules on the way. Run polls both masters; Receive passes what it reads to Route, which
 * logs each byte and, unless it is dropped, queues it in its direction's lane with a due time, and
 * Forward writes out what is due. Public calls share the rules, the log and the counters with that
 * thread under mutex_, while the lanes belong to the thread alone. Replug only posts a request and
 * waits while the thread swaps the pair behind the link.
 */
#include "tests/serialkit/pty_relay.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace serialkit {
namespace {

using Clock = std::chrono::steady_clock;

// The subtraction cannot wrap, as index >= from is tested first, while from + count could: with
// from 2 and count kEveryByte the sum would wrap to 1, yet index 5 gives 3 < kEveryByte and is
// chosen.
bool Chooses(const RelayRule& rule, std::size_t relativeFrame, std::size_t index) {
    if (rule.frame && *rule.frame != relativeFrame) return false;
    return index >= rule.from && index - rule.from < rule.count;
}

// A private folder for the link that names our end.
std::string MakeLinkFolder() {
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qy-relay-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return pattern;
}

// Points link at target in one step: an opener finds the old device or the new one, never a missing name.
bool PointLink(const std::string& link, const std::string& target) {
    // symlink refuses a name that exists, so a leftover staged link is removed first; rename then
    // replaces the old link atomically.
    const std::string staged = link + ".new";
    ::unlink(staged.c_str());
    return ::symlink(target.c_str(), staged.c_str()) == 0 && ::rename(staged.c_str(), link.c_str()) == 0;
}

}  // namespace

PtyRelay::PtyRelay(FrameRule frames)
    : linkFolder_(MakeLinkFolder()),
      link_(linkFolder_ + "/port"),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      lanes_{Lane(frames), Lane(frames)} {
    // A constructor that throws gets no destructor call, so the link and its folder are removed
    // here.
    try {
        if (wake_.get() < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        ours_ = std::make_unique<PtyPair>();
        if (!PointLink(link_, ours_->slavePath())) throw std::system_error(errno, std::generic_category(), "symlink");
    } catch (...) {
        ::unlink(link_.c_str());
        ::rmdir(linkFolder_.c_str());
        throw;
    }
    thread_ = std::thread([this] { Run(); });
}

PtyRelay::~PtyRelay() {
    stop_.Raise();
    thread_.join();
    ::unlink(link_.c_str());
    ::rmdir(linkFolder_.c_str());
}

bool PtyRelay::Replug(Milliseconds pause) {
    // The lock is held from here until wait_for lets it go, so the relay thread cannot take the
    // request or raise plugs_ before the target is fixed: with plugs_ at 2, the wait ends at 3.
    std::unique_lock lock(mutex_);
    const std::size_t plugged = plugs_ + 1;
    unplugFor_ = pause;
    const std::uint64_t one = 1;
    if (::write(wake_.get(), &one, sizeof one) != static_cast<ssize_t>(sizeof one)) return false;
    return received_.wait_for(lock, pause + kGenerous, [&] { return plugs_ >= plugged; });
}

void PtyRelay::SetRules(std::vector<RelayRule> rules) {
    std::lock_guard lock(mutex_);
    rules_.clear();
    for (auto& rule : rules) {
        // With 5 frames started (0 to 4), a new rule's frame 0 is absolute frame 5, so a frame
        // already under way is left alone.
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
    if (direction == Direction::ToPeer) return peer_.master();
    return ours_ ? ours_->master() : -1;
}

void PtyRelay::Run() {
    for (;;) {
        // poll() passes over a negative descriptor: while unplugged, our end is not watched.
        std::array<pollfd, 4> fds{pollfd{stop_.fd(), POLLIN, 0}, pollfd{wake_.get(), POLLIN, 0},
                                  pollfd{To(Direction::ToOurs), POLLIN, 0}, pollfd{peer_.master(), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), NextTimeoutMs()) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading sets the eventfd back to zero; otherwise poll would return at once on every
            // later pass.
            [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
            std::optional<Milliseconds> pause;
            {
                std::lock_guard lock(mutex_);
                pause = std::exchange(unplugFor_, std::nullopt);
            }
            if (pause) Unplug(*pause);
        }
        // Unplug may just have closed the descriptor that was polled; the comparison keeps its
        // stale revents from causing a read.
        if (ours_ && ours_->master() == fds[2].fd && (fds[2].revents & POLLIN)) {
            Receive(Direction::ToPeer, ours_->master());
        }
        if (fds[3].revents & POLLIN) Receive(Direction::ToOurs, peer_.master());
        if (plugAt_ && Clock::now() >= *plugAt_) Plug();
        Forward(Clock::now());
    }
}

void PtyRelay::Unplug(Milliseconds pause) {
    {
        std::lock_guard lock(mutex_);
        unplugged_ = true;
    }
    // The name goes before the line, so that once the code under test sees the hang-up it cannot open the
    // port again until the new one is in.
    ::unlink(link_.c_str());
    ours_.reset();
    // What was on its way to the removed device goes with it.
    LaneOf(Direction::ToOurs).out.clear();
    for (Lane& lane : lanes_) lane.frames.Break();
    plugAt_ = Clock::now() + pause;
}

void PtyRelay::Plug() {
    // Cleared before the attempt, so a failure is not retried and a past time does not keep poll
    // from sleeping.
    plugAt_.reset();
    try {
        auto pair = std::make_unique<PtyPair>();
        if (!PointLink(link_, pair->slavePath())) return;
        ours_ = std::move(pair);
    } catch (const std::system_error&) {
        return;  // Replug reports that no new port came
    }
    {
        std::lock_guard lock(mutex_);
        unplugged_ = false;
        ++plugs_;
    }
    received_.notify_all();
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

    // Bytes the peer sends to an unplugged port reach nobody.
    unsigned faults = direction == Direction::ToOurs && unplugged_ ? static_cast<unsigned>(Fault::Drop) : 0u;
    std::uint8_t out = byte;
    // Starting no earlier than lastDue keeps due times from falling along the queue, so Forward
    // and NextTimeoutMs need look only at its front.
    auto due = std::max(when, lane.lastDue);
    for (const auto& active : rules_) {
        const RelayRule& rule = active.rule;
        if (rule.direction != direction || position.frame < active.firstFrame) continue;
        if (!Chooses(rule, position.frame - active.firstFrame, position.index)) continue;
        faults |= static_cast<unsigned>(rule.fault);
        switch (rule.fault) {
            // Delay counts from arrival, Split from the byte before: with pause 50, lastDue 100
            // and two chosen bytes arriving at 100, Delay makes both due at 150, Split at 150 and
            // 200.
            case Fault::Delay: due = std::max(due, when + rule.pause); break;
            case Fault::Split: due = std::max(due, lane.lastDue + rule.pause); break;
            case Fault::Corrupt: out = static_cast<std::uint8_t>(out ^ rule.mask); break;
            case Fault::Drop:
            case Fault::Duplicate: break;
        }
    }
    log_.push_back({direction, byte, when, position.frame, position.index, faults});
    // A dropped byte is logged but leaves lastDue alone, so its pause holds back nothing after it.
    if (faults & static_cast<unsigned>(Fault::Drop)) return;
    // Faults are bits, so two Duplicate rules on one byte still give two copies.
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
        if (!chunk.empty() && To(direction) >= 0) WriteAll(To(direction), chunk);
    }
}

int PtyRelay::NextTimeoutMs() const {
    // The earliest of the pending plug and the two lane fronts; it stays empty when nothing is
    // scheduled.
    std::optional<Clock::time_point> next = plugAt_;
    for (const Lane& lane : lanes_) {
        if (!lane.out.empty() && (!next || lane.out.front().due < *next)) next = lane.out.front().due;
    }
    return PollTimeout(next);
}

}  // namespace serialkit
