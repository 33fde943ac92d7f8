#pragma once
// A simulated Optomux controller line for the tests: any number of digital and analog units, each with an
// address, answering on one end of a line (the serial kit's line simulator). Written from the
// protocol's frame description and byte examples alone (its own checksum, its own parse of requests and
// its own reply encoding), never from the server's encoder, so that one bug cannot pass both ways.
//
// What a unit does:
//   - after power-up (and after PowerCycle) it answers every request but the power-up clear ">aaA" with
//     "N00"; the clear acknowledges and forgets every position's configuration;
//   - a request with a bad checksum gets "N02", an unknown command letter "N01", a request whose data are
//     not the hex digits its command takes "N05"; a request for another address goes unanswered;
//   - digital units: "M" on/off status, "K"/"L" outputs on/off, "Q"/"R" latches (read, read and clear),
//     "S"/"O"/"P" latch writes, "e"/"f" pulse durations, "W"/"X" pulse events (read, read and clear),
//     "g"/"b"/"c" and "Y"/"U"/"V" counter writes ("g" and "Y" clear the counters);
//   - analog units: "L"/"U" inputs (current, average), "K" outputs (3 digits), "S" output write, "T" start
//     averaging, "a"/"c" minimum and "d"/"f" maximum (read, read and clear: clearing takes the input's
//     current field), "b"/"e" clear minimum/maximum, "l"/"o" temperatures, "k" probe type;
//   - "H"/"I"/"A" configuration on both kinds.
// Values are kept as the reply fields the unit sends ("1800", "0000", "????"), so a test sets under- and
// over-range values and missing modules directly; a position marked missing answers "????" ("???" for an
// output) to every value read. Positions that were not configured read as their fields all the same.
//
// Injection: the next replies may be an "N" with a chosen code, or carry a wrong checksum; the terminator
// may be "." instead of a carriage return. A reply gate holds replies for tests that queue work meanwhile.
//
// Threads: the peer's thread serves; every public call is thread-safe (one lock, never held while the
// reply is written).
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "tests/serialkit/line_simulator.h"

namespace velbrin_test {

struct SimUnit {
    enum class Kind { Digital, Analog } kind = Kind::Digital;
    bool awaitingClear = true;  // power-up state: "N00" to everything but the clear
    std::uint16_t inputs = 0;   // configured as inputs ("H")
    std::uint16_t outputs = 0;  // configured as outputs ("I")
    std::array<int, 16> probes{};
    std::uint16_t missing = 0;  // positions without a module

    // Digital.
    std::uint16_t inputStates = 0;   // the field input modules see
    std::uint16_t outputStates = 0;  // set by "K", cleared by "L"
    std::uint16_t latches = 0;
    std::array<std::uint16_t, 16> durations{};
    std::array<std::uint16_t, 16> events{};

    // Analog: reply fields per position.
    std::array<std::string, 16> analogInputs;  // 4 characters: "1xxx" in range, "0..." under, else over
    std::array<std::string, 16> averages;
    std::array<std::string, 16> minimums;
    std::array<std::string, 16> maximums;
    std::array<std::string, 16> temperatures;  // 4 hex digits: sixteenths of a degree, signed
    std::array<std::uint16_t, 16> analogOutputs{};
    std::array<std::uint16_t, 16> averagingSamples{};

    SimUnit();
    static SimUnit Digital();
    static SimUnit Analog();
};

// Units are added (Add) and read or changed (Edit) by address.
class OptomuxSimulator : public serialkit::LineSimulator<SimUnit> {
public:
    // Serves on fd (not owned; it must outlive the simulator).
    explicit OptomuxSimulator(int fd);
    ~OptomuxSimulator() override;

    // The unit forgets its configuration and answers "N00" until cleared.
    void PowerCycle(int address);

    // The next `count` requests are answered "N<code>" (after the checksum check, which comes first).
    void InjectNak(int code, std::size_t count = 1);
    // The next `count` replies that carry data get a checksum one too high.
    void InjectBadChecksum(std::size_t count = 1);
    void UseDotTerminator(bool dot);

    // The checksum of a text as the protocol defines it: two upper-case hex digits of the byte sum mod 256.
    static std::string Checksum(const std::string& text);

private:
    std::string Answer(const std::string& request) override;
    std::string Serve(SimUnit& unit, char letter, const std::string& data);
    std::string DataReply(const std::string& data);
    std::string Ack();
    std::string Nak(int code) const;

    std::deque<int> naks_;          // guarded by mutex_
    std::size_t badChecksums_ = 0;  // guarded by mutex_
    char terminator_ = '\r';        // guarded by mutex_
};

}  // namespace velbrin_test
