#pragma once
// A client that speaks the protocol by hand, for tests of the simulator and for tests that need a message
// the toolkit would never build: it sends bytes as given and reads whole messages (56-byte header, then the
// data block its bytes 4..7 announce).
//
// Threads: one thread at a time.
#include <cstddef>
#include <optional>
#include <string>

#include "servers/ge-ethernet/tests/ge_simulator.h"
#include "tests/serialkit/fd_io.h"

namespace ge_test {

class RawClient {
public:
    // Connects (throws std::runtime_error when it cannot).
    RawClient(const std::string& address, std::uint16_t port);

    bool Send(const Bytes& bytes);
    // The next whole message; nullopt when the connection closed or the limit passed first.
    std::optional<Message> Receive(Milliseconds limit = kGenerous);
    // Sends the hello and reads its answer; true when it is type 1 with bit 0 of byte 8 set.
    bool Hello();
    // True once the peer has closed the connection (a message that arrives first is read and dropped).
    bool WaitClosed(Milliseconds limit = kGenerous);

private:
    serialkit::UniqueFd fd_;
};

}  // namespace ge_test
