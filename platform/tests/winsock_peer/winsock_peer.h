#pragma once
// The far end of a Winsock test's connection, on the system's own sockets: kept out of the test's
// translation unit because the C library's socket macros (AF_INET, SOL_SOCKET, ...) would rewrite the
// Winsock layer's names of the same spelling.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qy::winsock_test {

class Peer {
public:
    // Listens on address (host byte order) at a free port; Port() names it. Throws std::system_error.
    explicit Peer(std::uint32_t address);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::uint16_t Port() const { return port_; }
    // Accepts the one connection; false when none came within waitMs.
    bool Accept(int waitMs);
    // Waits until bytes arrive (false when none came within waitMs), then the count waiting, taking none.
    bool AwaitBytes(int waitMs, std::size_t* waiting);
    // Reads exactly `count` bytes (waiting for them at most waitMs); fewer when the connection ends first.
    std::string Receive(std::size_t count, int waitMs);

private:
    int listener_ = -1;
    int connection_ = -1;
    std::uint16_t port_ = 0;
};

// Whether TCP_NODELAY is on for the system socket behind fd.
bool NoDelayOn(int fd);

}  // namespace qy::winsock_test
