/*
 * Calls on one socket by hand, where Receive and WaitClosed fix a single deadline on entry, so a
 * peer that trickles bytes cannot stretch the wait. Receive reads the header first, because its
 * bytes 4..7 tell how much data follows.
 */
#include "servers/ge-ethernet/tests/ge_raw_client.h"

#include <stdexcept>

#include "servers/ge-ethernet/tests/ge_socket.h"

namespace ge_test {

RawClient::RawClient(const std::string& address, std::uint16_t port) : fd_(Connect(address, port)) {
    if (fd_.get() < 0) throw std::runtime_error("cannot connect to " + address + ":" + std::to_string(port));
}

bool RawClient::Send(const Bytes& bytes) {
    return SendAll(fd_.get(), bytes, std::chrono::steady_clock::now() + kGenerous);
}

std::optional<Message> RawClient::Receive(Milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    Message message;
    message.header.resize(kHeaderSize);
    std::size_t got = 0;
    // On a close or timeout part way through, the bytes already read are lost with the local
    // message, so the stream may no longer stand at a message boundary.
    if (ReadExact(fd_.get(), message.header, got, until) != ReadEnd::Whole) return std::nullopt;
    message.data.resize(Le32(message.header, 4));
    if (ReadExact(fd_.get(), message.data, got, until) != ReadEnd::Whole) return std::nullopt;
    return message;
}

bool RawClient::Hello() {
    if (!Send(Bytes(kHeaderSize, 0))) return false;
    const auto answer = Receive();
    return answer && answer->header[0] == kTypeHelloAnswer && (answer->header[8] & 1) != 0;
}

bool RawClient::WaitClosed(Milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::uint8_t sink[256];
    for (;;) {
        std::size_t got = 0;
        switch (ReadExact(fd_.get(), sink, got, until)) {
        case ReadEnd::Closed: return true;
        // A full sink says nothing about the end of the stream, so reading goes on under the same
        // deadline.
        case ReadEnd::Whole: continue;
        default: return false;
        }
    }
}

}  // namespace ge_test
