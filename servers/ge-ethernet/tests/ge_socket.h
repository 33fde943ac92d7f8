#pragma once
// Socket helpers of the simulator and of tests that speak the protocol by hand: every wait is bounded by a
// deadline or ended by a stop signal, writes never raise SIGPIPE.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "servers/ge-ethernet/tests/ge_simulator.h"
#include "tests/serialkit/fd_io.h"

namespace ge_test {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;  // nullopt: no limit

// A listening TCP socket on address:port (SO_REUSEADDR), non-blocking; throws std::system_error.
serialkit::UniqueFd Listen(const std::string& address, std::uint16_t port);
std::uint16_t LocalPort(int fd);
// Listens on the first loopback address of 127.64.0.0/10 that is free at `port`, trying from a point that
// the process id picks; `address` receives it. Throws std::system_error when none of the tries binds.
serialkit::UniqueFd ListenOnFreeLoopback(std::uint16_t port, std::string& address);

// A connected, non-blocking TCP socket with TCP_NODELAY, or an invalid descriptor when the connect failed
// or the limit passed.
serialkit::UniqueFd Connect(const std::string& address, std::uint16_t port, Milliseconds limit = kGenerous);

// Sends every byte; false when the peer is gone, the deadline passed or `stopFd` (when >= 0) became readable.
bool SendAll(int fd, std::span<const std::uint8_t> bytes, Deadline until = std::nullopt, int stopFd = -1);

// Waits until fd has bytes to read (or is closed): false when the deadline passed or `stopFd` became
// readable first.
bool AwaitReadable(int fd, Deadline until = std::nullopt, int stopFd = -1);
// How many bytes wait on fd to be read, counting no further than `limit` (none are taken).
std::size_t Waiting(int fd, std::size_t limit);

enum class ReadEnd : std::uint8_t { Whole, Closed, TimedOut, Stopped };
// Reads exactly bytes.size() bytes; `got` tells how many arrived before an end other than Whole.
ReadEnd ReadExact(int fd, std::span<std::uint8_t> bytes, std::size_t& got, Deadline until = std::nullopt,
                  int stopFd = -1);

}  // namespace ge_test
