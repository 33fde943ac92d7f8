#include "platform/win32/sync.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

namespace qy {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The end of a wait, or none for INFINITE.
std::optional<SteadyClock::time_point> DeadlineAfter(DWORD timeoutMs) {
    if (timeoutMs == INFINITE) return std::nullopt;
    return SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
}

// Milliseconds poll may block for: -1 for no deadline, 0 once it has passed. Rounded up so a wait never
// returns a time-out before its deadline.
int PollTimeout(const std::optional<SteadyClock::time_point>& deadline) {
    if (!deadline) return -1;
    const auto left = *deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
}

bool Expired(const std::optional<SteadyClock::time_point>& deadline) {
    return deadline && SteadyClock::now() >= *deadline;
}

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, 0);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & POLLIN) != 0;
}

// Polls the descriptors until at least one is readable or the deadline passes. False on time-out.
bool PollAny(std::span<pollfd> fds, const std::optional<SteadyClock::time_point>& deadline) {
    for (;;) {
        for (auto& p : fds) p.revents = 0;
        const int rc = ::poll(fds.data(), fds.size(), PollTimeout(deadline));
        if (rc > 0) return true;
        if (rc < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
        if (Expired(deadline)) return false;
    }
}

int WaitOn(std::span<Event* const> events, std::span<pollfd> fds, DWORD timeoutMs) {
    const auto deadline = DeadlineAfter(timeoutMs);
    for (std::size_t i = 0; i < events.size(); ++i) fds[i] = pollfd{events[i]->nativeHandle(), POLLIN, 0};
    for (;;) {
        if (!PollAny(fds, deadline)) return kWaitTimeout;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) != 0 && events[i]->TryTake()) return static_cast<int>(i);
        }
        // Every ready signal was taken by another waiter first.
        if (Expired(deadline)) return kWaitTimeout;
    }
}

}  // namespace

Event::Event(Kind kind, bool initiallySet) : kind_(kind), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    if (initiallySet) Set();
}

Event::~Event() { ::close(fd_); }

void Event::Set() {
    // The counter only needs to be non-zero: a read takes all of it, so repeated Sets collapse into one
    // signal. EAGAIN means the counter is already at its limit, which is still "set".
    sets_.fetch_add(1, std::memory_order_release);
    const std::uint64_t one = 1;
    ssize_t rc;
    do {
        rc = ::write(fd_, &one, sizeof one);
    } while (rc < 0 && errno == EINTR);
}

void Event::Reset() {
    std::uint64_t value;
    ssize_t rc;
    do {
        rc = ::read(fd_, &value, sizeof value);
    } while (rc < 0 && errno == EINTR);
}

bool Event::IsSet() const {
    if (!Readable(fd_)) return false;
    sets_.load(std::memory_order_acquire);
    return true;
}

bool Event::TryTake() {
    // waitAny calls this only for a descriptor it has just seen readable: a manual-reset event was set then,
    // and polling it once more would only cost a system call.
    if (kind_ == Kind::ManualReset) {
        sets_.load(std::memory_order_acquire);
        return true;
    }
    // Several waiters may see the descriptor readable at once; the non-blocking read lets exactly one of
    // them take the signal and the others fail with EAGAIN and wait again.
    std::uint64_t value;
    ssize_t rc;
    do {
        rc = ::read(fd_, &value, sizeof value);
    } while (rc < 0 && errno == EINTR);
    if (rc != static_cast<ssize_t>(sizeof value)) return false;
    sets_.load(std::memory_order_acquire);
    return true;
}

bool Event::Wait(DWORD timeoutMs) {
    Event* self = this;
    return waitAny(std::span<Event* const>(&self, 1), timeoutMs) == 0;
}

int waitAny(std::span<Event* const> events, DWORD timeoutMs) {
    if (events.empty()) return kWaitTimeout;  // nothing could ever be signalled
    // Every wait of the suite names a handful of events: their descriptors live on the stack, so a wait
    // costs no allocation. A longer list (none today) gets them from the heap.
    constexpr std::size_t kOnStack = 16;
    if (events.size() <= kOnStack) {
        std::array<pollfd, kOnStack> fds;
        return WaitOn(events, std::span<pollfd>(fds.data(), events.size()), timeoutMs);
    }
    std::vector<pollfd> fds(events.size());
    return WaitOn(events, fds, timeoutMs);
}

}  // namespace qy
