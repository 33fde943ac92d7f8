/*
 * Moves bytes over descriptors for the serial tests. WriteAll and ReadUpTo try the system call
 * first and poll only when it makes no progress, against a deadline fixed once on entry, so
 * partial transfers never extend the limit. PollTimeout turns that deadline into a fresh time-out
 * before each poll, interrupted ones included. MakeRaw sets the terminal so that an empty line
 * returns from read at once, which is why the waiting lies in poll.
 */
#include "tests/serialkit/fd_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace serialkit {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on fd until the time passes; false on time-out or failure.
bool WaitFor(int fd, short events, Clock::time_point until) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, PollTimeout(until));
        if (rc < 0 && errno == EINTR) continue;
        // A hang-up or error without the awaited event also gives false, so WriteAll gives up on
        // it instead of looping.
        return rc > 0 && (p.revents & events);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

StopSignal::StopSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_.get() < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void StopSignal::Raise() {
    const std::uint64_t one = 1;
    // The count stays readable until someone reads it, so a raise before the other thread polls is
    // not lost. The write could only be refused for a full counter, which is readable anyway.
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

int PollTimeout(std::optional<Clock::time_point> until) {
    if (!until) return -1;
    // Rounds up: 0.4 ms left gives 1, not 0, so a waiter does not spin through the last fraction
    // of a millisecond.
    const auto left = std::chrono::ceil<Milliseconds>(*until - Clock::now()).count();
    // A passed deadline leaves a negative number, which poll would take as no limit; the clamp
    // makes it 0.
    return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this check a self-move would close the descriptor and end up holding -1.
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
    cfmakeraw(&t);
    // cfmakeraw clears IXON but leaves these two input flow control flags alone.
    t.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) throw std::system_error(errno, std::generic_category(), "tcsetattr");
}

UniqueFd OpenRawTty(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
    MakeRaw(fd.get());
    return fd;
}

bool WriteAll(int fd, std::span<const std::uint8_t> data, Milliseconds limit) {
    const auto until = Clock::now() + limit;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (!WaitFor(fd, POLLOUT, until)) {
            return false;
        }
    }
    return true;
}

Bytes ReadUpTo(int fd, std::size_t count, Milliseconds limit) {
    const auto until = Clock::now() + limit;
    Bytes out(count);
    std::size_t done = 0;
    bool hungUp = false;
    while (done < count) {
        // A raw terminal reads 0 both when it is empty and when the other end hung up: poll tells which.
        const ssize_t n = ::read(fd, out.data() + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // After a hang-up the loop still reads until nothing is left, so bytes sent before it are
        // kept. Without hungUp, poll would report the hang-up at once each time and the loop would
        // never end.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || hungUp) break;
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, PollTimeout(until));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break;
        hungUp = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    out.resize(done);
    return out;
}

Bytes Hex(std::string_view text) {
    Bytes out;
    // The first digit of a pair, or -1 between bytes: in "A1" it holds 10, then 10 << 4 | 1 gives
    // 0xA1. A blank while it is set, as in "A 1", throws.
    int high = -1;
    for (const char c : text) {
        if (c == ' ') {
            if (high >= 0) throw std::invalid_argument("odd hex digit in: " + std::string(text));
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) throw std::invalid_argument("not hex: " + std::string(text));
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd hex digit in: " + std::string(text));
    return out;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (const auto b : bytes) {
        char part[5];
        std::snprintf(part, sizeof part, out.empty() ? "%02X" : " %02X", b);
        out += part;
    }
    return out;
}

}  // namespace serialkit
