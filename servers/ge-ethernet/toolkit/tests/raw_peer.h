#pragma once
// A bare TCP peer for the transport tests: listens on a loopback address at the controller port, accepts one
// connection and reads or writes exactly what the test says, when the test says it. Nothing of the protocol.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/serialkit/fd_io.h"

namespace qy::hct::testing {

class RawPeer {
public:
    // receiveBuffer > 0 shrinks the accepted socket's receive buffer (set on the listener before any connect).
    explicit RawPeer(const std::string& address, int receiveBuffer = 0);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // Waits for the toolkit's connection (at most a few seconds; false when none came).
    bool Accept();
    void Write(const std::vector<std::uint8_t>& bytes);
    // Reads exactly count bytes, or fewer when the connection ends first.
    std::vector<std::uint8_t> Read(std::size_t count);
    void Close();

private:
    serialkit::UniqueFd listener_;
    serialkit::UniqueFd connection_;
};

}  // namespace qy::hct::testing
