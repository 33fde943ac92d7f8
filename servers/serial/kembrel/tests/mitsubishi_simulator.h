#pragma once
// A Mitsubishi controller for the tests, on the serial kit's scripted peer. It is written from the
// protocol's frame description alone and shares no code with the server's frames, so a fault in one cannot
// hide in the other:
//   - a request is ENQ, station (2), PC number (2), command (BR, WR, BW or WW), wait digit, address (5:
//     device letters and digits, octal for X and Y), count (2 hexadecimal digits), data for a write, and a
//     sum check (2) over everything after the ENQ;
//   - it answers requests for its own station and PC number only; a request with a bad sum check is
//     refused with NAK and code "02";
//   - bit devices travel as one character each, word devices as four hexadecimal digits, and the 32-bit
//     counters (CN200 and above) as eight;
//   - a read is answered with STX, station, PC, the data, ETX and a sum check over everything between
//     STX and the sum; a write with ACK, station, PC. After a read reply it expects the master's ACK,
//     station, PC, and counts the reads so acknowledged.
// Faults can be armed for the next answers: noise characters before it, a NAK with a code, a wrong sum,
// another station in it, silence, or a reply cut short.
//
// Threads: the peer's thread serves; every public call is thread-safe.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/frame_assembler.h"
#include "tests/serialkit/reply_gate.h"
#include "tests/serialkit/scripted_peer.h"

namespace kembrel_test {

using Bytes = std::vector<std::uint8_t>;

// The frame rule of the protocol's frames in either direction: a request by its command and count, a
// read reply at its ETX and sum, ACK frames after 5 characters and NAK frames after 7. Anything else (noise,
// a damaged frame) ends after 150 ms of quiet.
serialkit::FrameRule MitsubishiFrames();

// The two sum characters of text (the protocol's rule, written here on its own).
std::string SumOf(const std::string& text);

// Text as bytes, and back.
Bytes ToBytes(const std::string& text);
std::string ToText(const Bytes& bytes);

struct Fault {
    enum class Kind { Noise, Nak, BadSum, OtherStation, Silent, Cut } kind;
    std::size_t noise = 0;        // Noise: characters before the answer (the answer still follows)
    std::string code = "06";      // Nak
};

class MitsubishiSimulator {
public:
    // Serves on fd (not owned) as station and PC number.
    MitsubishiSimulator(int fd, std::string station = "00", std::string pc = "FF");

    // A device value: a bit (0 or 1) or a word; addresses are numbers (X and Y given in octal by the
    // caller, e.g. 017).
    void Set(const std::string& device, long address, std::uint32_t value);
    std::uint32_t Get(const std::string& device, long address) const;

    // The next answer gets this fault (faults queue up, one per answer).
    void Arm(Fault fault, std::size_t times = 1);

    // Frames received (requests and the master's acknowledgements), as text.
    std::vector<std::string> Frames() const;
    bool WaitForFrames(std::size_t count) const { return peer_.WaitForRequests(count); }
    // Forgets the frames received so far (ScriptedPeer::ForgetRequests).
    void ForgetFrames() { peer_.ForgetRequests(); }
    // Reads answered with data that the master acknowledged.
    std::size_t Acknowledged() const;

    serialkit::ReplyGate& Gate() { return gate_; }

private:
    Bytes Serve(const Bytes& frame);
    std::string Answer(const std::string& request);  // under mutex_
    std::string Framed(char lead, const std::string& body, bool sum) const;

    const std::string station_;
    const std::string pc_;
    mutable std::mutex mutex_;
    std::map<std::string, std::map<long, std::uint32_t>> memory_;  // guarded by mutex_
    std::deque<Fault> faults_;                                     // guarded by mutex_
    bool awaitingAck_ = false;                                     // guarded by mutex_
    std::size_t acknowledged_ = 0;                                 // guarded by mutex_
    serialkit::ReplyGate gate_;
    serialkit::ScriptedPeer peer_;  // last: its thread stops before the state above goes
};

}  // namespace kembrel_test
