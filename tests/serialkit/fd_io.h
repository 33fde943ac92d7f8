#pragma once
// Small descriptor helpers for serial tests: an owning descriptor, whole writes, bounded reads and hex
// byte strings. Every wait is bounded by a limit, so a test that goes wrong fails instead of hanging.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace serialkit {

using Bytes = std::vector<std::uint8_t>;
using Milliseconds = std::chrono::milliseconds;

// Long enough for a loaded machine under ThreadSanitizer; only a failing test waits this long.
inline constexpr Milliseconds kGenerous{5000};

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int Release();
    void Reset();

private:
    int fd_ = -1;
};

// An eventfd that a thread polls beside its line, so that its owner can stop it at once.
class StopSignal {
public:
    StopSignal();  // throws std::system_error
    int fd() const { return fd_.get(); }
    void Raise();

private:
    UniqueFd fd_;
};

// poll()'s time-out for a wait until `until`: -1 for none, 0 once it has passed.
int PollTimeout(std::optional<std::chrono::steady_clock::time_point> until);

// Puts a terminal in raw mode: bytes pass unchanged, no echo, no signals, no flow control, 8 data bits.
// Throws std::system_error when the descriptor is not a terminal.
void MakeRaw(int fd);

// Opens a terminal device read-write, non-blocking, without making it the controlling terminal, in raw
// mode. Throws std::system_error when it cannot.
UniqueFd OpenRawTty(const std::string& path);

// Writes every byte, waiting for room; false when the descriptor fails or the limit passes first.
bool WriteAll(int fd, std::span<const std::uint8_t> data, Milliseconds limit = kGenerous);

// Reads until `count` bytes arrived or the limit passed, and returns what arrived.
Bytes ReadUpTo(int fd, std::size_t count, Milliseconds limit = kGenerous);

// "01 03 0a" -> {0x01, 0x03, 0x0A}; blanks between bytes are optional. Throws std::invalid_argument.
Bytes Hex(std::string_view text);
std::string ToHex(std::span<const std::uint8_t> bytes);

}  // namespace serialkit
