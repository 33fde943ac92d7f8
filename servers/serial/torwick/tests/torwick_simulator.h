#pragma once
// A Torwick controller for the tests, on the serial kit's scripted peer. It is written from the protocol's
// frame description alone and shares no code with the server's encoder, so a fault in one cannot hide in
// the other:
//   - it unstuffs each request (after F1 59 every F1 and 59 arrives twice), checks the check byte (rotate
//     right by one bit, XOR each byte sent, copies included) and the start bytes, and keeps silent about a
//     damaged request;
//   - it answers only requests whose slave byte has its number in the low 4 bits;
//   - it holds a memory image of 64K half-byte units (32K bytes; unit u lies in byte u / 2);
//   - it answers a read (A2) with status 3 and the bytes, a write (A1) with status 0, and a request it
//     refuses (a byte count of 0 or above 255, a write whose data do not fill its range, another command)
//     or any request while an error is armed with status 1 and two error bytes.
// Replies carry the length of the bytes between the length field and the check byte, and are stuffed.
//
// Threads: the peer's thread serves; every public call is thread-safe.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/frame_assembler.h"
#include "tests/serialkit/reply_gate.h"
#include "tests/serialkit/scripted_peer.h"

namespace torwick_test {

using Bytes = std::vector<std::uint8_t>;

// The frame rule of the protocol's frames in either direction: whole when its unstuffed length is the
// length field + 5; a damaged frame ends after 150 ms of quiet.
serialkit::FrameRule TorwickFrames();

// The wire form of an unstuffed frame body (everything after F1 59 but the check byte): start bytes, the
// stuffed body and the stuffed check byte.
Bytes WireFrame(const Bytes& body);

// An unstuffed frame: its body (after F1 59, before the check byte) when the start bytes, the copies and the
// check byte are good.
std::optional<Bytes> OpenFrame(const Bytes& wire);

class TorwickSimulator {
public:
    // Serves on fd (not owned) as slave number `slave` (0-15). replyHighNibble goes into the upper 4 bits of
    // the slave byte of every reply.
    TorwickSimulator(int fd, std::uint8_t slave, std::uint8_t replyHighNibble = 0);

    // Bytes of the memory image, from byte index (unit / 2).
    void Store(std::size_t byteIndex, const Bytes& bytes);
    Bytes Load(std::size_t byteIndex, std::size_t count) const;

    // The next `times` requests addressed to this slave get the error reply with these two bytes.
    void ArmError(std::uint8_t first, std::uint8_t second, std::size_t times = 1);
    // While set, nothing is answered.
    void SetSilent(bool silent);

    // Requests as they arrived (stuffed), and how many were answered with data or an acknowledgement.
    std::vector<Bytes> Requests() const { return peer_.Requests(); }
    bool WaitForRequests(std::size_t count) const { return peer_.WaitForRequests(count); }
    void ForgetRequests() { peer_.ForgetRequests(); }
    std::size_t Served() const;

    // Requests pass it before they are answered (tests hold the server mid-transfer with it).
    serialkit::ReplyGate& Gate() { return gate_; }

private:
    Bytes Serve(const Bytes& wire);
    Bytes Answer(const Bytes& body);  // under mutex_
    Bytes Reply(std::uint8_t status, const Bytes& payload) const;
    Bytes Refuse(std::uint8_t first, std::uint8_t second) const { return Reply(1, {first, second}); }

    const std::uint8_t slave_;
    const std::uint8_t replyHighNibble_;
    mutable std::mutex mutex_;
    Bytes memory_;                                           // guarded by mutex_
    std::deque<std::pair<std::uint8_t, std::uint8_t>> errors_;  // guarded by mutex_
    bool silent_ = false;                                    // guarded by mutex_
    std::size_t served_ = 0;                                 // guarded by mutex_
    serialkit::ReplyGate gate_;
    serialkit::ScriptedPeer peer_;  // last: its thread stops before the state above goes
};

}  // namespace torwick_test
