/*
 * Plays the controller end of an Optomux line, turning each request string into the reply a unit
 * would send. Answer checks the frame, address, checksum, injected refusals, power-up state and
 * data length in that order, and only then hands the request to Serve. Serve changes or reads the
 * addressed unit and builds its reply through DataReply or Ack. One lock is held from the address
 * lookup until the reply is built, so the helpers below Answer rely on it and do not take it
 * themselves.
 */
#include "servers/serial/velbrin/tests/optomux_simulator.h"

#include <cctype>
#include <functional>
#include <iomanip>
#include <optional>
#include <sstream>
#include <utility>

namespace velbrin_test {
namespace {

constexpr int kNakPowerUp = 0x00;
constexpr int kNakUnknownCommand = 0x01;
constexpr int kNakChecksum = 0x02;
constexpr int kNakTooLong = 0x03;
constexpr int kNakTooFew = 0x05;

// width is a minimum: shorter values are padded with zeros, while a longer one is not cut, so
// callers keep values within the width.
std::string HexDigits(unsigned value, int width) {
    std::ostringstream out;
    out << std::uppercase << std::hex << std::setw(width) << std::setfill('0') << value;
    return out.str();
}

// Accepts either letter case and refuses empty text or any other character. "1A" gives 1 * 16 + 10
// = 26. Eight digits are the most that fit the result, which is also the longest data a command
// takes.
std::optional<unsigned> ReadHex(const std::string& text) {
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    }
    return value;
}

// The data characters each command takes on each kind of unit: -1 for a letter the unit does not know.
int DataLength(SimUnit::Kind kind, char letter) {
    switch (letter) {
        case 'A': return 0;
        case 'H': case 'I': return 4;
        default: break;
    }
    if (kind == SimUnit::Kind::Digital) {
        switch (letter) {
            case 'M': case 'Q': case 'R': return 0;
            case 'K': case 'L': case 'S': case 'O': case 'P': case 'e': case 'f': case 'W': case 'X':
            case 'g': case 'b': case 'c': case 'Y': case 'U': case 'V': return 4;
            default: return -1;
        }
    }
    switch (letter) {
        case 'L': case 'U': case 'K': case 'a': case 'c': case 'd': case 'f': case 'b': case 'e': case 'l':
        case 'o': return 4;
        // The first four digits are the position mask and the rest is the value: three digits
        // here, four for "T", one for "k".
        case 'S': return 7;
        case 'T': return 8;
        case 'k': return 5;
        default: return -1;
    }
}

// The fields of the positions of mask, from position 15 down.
template <class Field>
std::string Fields(std::uint16_t mask, Field field) {
    std::string text;
    // The order fixes which field belongs to which position, as the reply carries no position
    // numbers: mask 0x8002 gives the field of position 15, then that of position 1.
    for (int p = 15; p >= 0; --p) {
        if ((mask >> p) & 1) text += field(p);
    }
    return text;
}

}  // namespace

SimUnit::SimUnit() {
    // Fields start as in-range text, so a new analog unit gives readable values before a test sets
    // its own.
    analogInputs.fill("1000");
    averages.fill("1000");
    minimums.fill("1000");
    maximums.fill("1000");
    temperatures.fill("0000");
}

SimUnit SimUnit::Digital() { return SimUnit{}; }

SimUnit SimUnit::Analog() {
    SimUnit unit;
    unit.kind = Kind::Analog;
    return unit;
}

// Answering starts here, not in the base class, because requests are served through the Answer
// override, which uses this class's members.
OptomuxSimulator::OptomuxSimulator(int fd) : LineSimulator(fd) { StartAnswering(); }

// Stops the serving while the members Answer uses still exist; they are destroyed right after this
// body.
OptomuxSimulator::~OptomuxSimulator() { Stop(); }

// Only the configuration and probe types are lost; states, latches, counters and analog fields
// keep their values.
void OptomuxSimulator::PowerCycle(int address) {
    Edit(address, [](SimUnit& unit) {
        unit.awaitingClear = true;
        unit.inputs = unit.outputs = 0;
        unit.probes.fill(0);
    });
}

void OptomuxSimulator::InjectNak(int code, std::size_t count) {
    std::lock_guard lock(mutex_);
    // Codes queue behind those already waiting and are used up one per request.
    naks_.insert(naks_.end(), count, code);
}

void OptomuxSimulator::InjectBadChecksum(std::size_t count) {
    std::lock_guard lock(mutex_);
    badChecksums_ += count;
}

void OptomuxSimulator::UseDotTerminator(bool dot) {
    std::lock_guard lock(mutex_);
    terminator_ = dot ? '.' : '\r';
}

std::string OptomuxSimulator::Checksum(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text) sum += c;
    return HexDigits(sum % 256, 2);
}

// Ends in a carriage return even when the dot terminator is chosen.
std::string OptomuxSimulator::Nak(int code) const { return "N" + HexDigits(static_cast<unsigned>(code), 2) + "\r"; }

std::string OptomuxSimulator::Ack() { return std::string("A") + terminator_; }

std::string OptomuxSimulator::DataReply(const std::string& data) {
    std::string sum = Checksum(data);
    if (badChecksums_ > 0) {
        --badChecksums_;
        // Adding one modulo 256 keeps the sum at two digits, so "FF" becomes "00" and the reply
        // length stays right.
        sum = HexDigits((*ReadHex(sum) + 1) % 256, 2);
    }
    // The sum covers the data without the leading "A": data "1234" adds up to 0xCA and goes out as
    // "A1234CA" and the terminator.
    return "A" + data + sum + terminator_;
}

std::string OptomuxSimulator::Answer(const std::string& request) {
    // ">" address(2) letter data checksum(2) CR
    if (request.size() < 7 || request.front() != '>' || request.back() != '\r') return {};
    // Drops the ">" and the last three characters. In ">04MB1" and a carriage return, the shortest
    // form, the body is "04M" and its bytes add up to 0xB1.
    const std::string body = request.substr(1, request.size() - 4);
    const auto address = ReadHex(body.substr(0, 2));
    const auto sum = ReadHex(request.substr(request.size() - 3, 2));
    std::lock_guard lock(mutex_);
    const auto found = address ? stations_.find(static_cast<int>(*address)) : stations_.end();
    if (found == stations_.end()) return {};  // not ours: silence
    if (!sum || HexDigits(*sum, 2) != Checksum(body)) return Nak(kNakChecksum);
    // Comes before the power-up check, so an injected code is also given to a unit awaiting its
    // clear, and even to the clear itself.
    if (!naks_.empty()) {
        const int code = naks_.front();
        naks_.pop_front();
        return Nak(code);
    }
    SimUnit& unit = found->second;
    const char letter = body[2];
    if (unit.awaitingClear && letter != 'A') return Nak(kNakPowerUp);
    const int wanted = DataLength(unit.kind, letter);
    const std::string data = body.substr(3);
    if (wanted < 0) return Nak(kNakUnknownCommand);
    if (static_cast<int>(data.size()) > wanted) return Nak(kNakTooLong);
    // From here on data has exactly the wanted length and is all hex digits, which is what lets
    // Serve use ReadHex results without testing them.
    if (static_cast<int>(data.size()) < wanted || (!data.empty() && !ReadHex(data))) return Nak(kNakTooFew);
    return Serve(unit, letter, data);
}

std::string OptomuxSimulator::Serve(SimUnit& unit, char letter, const std::string& data) {
    // Commands without data get mask 0 and do not use it.
    const auto mask = static_cast<std::uint16_t>(data.size() >= 4 ? *ReadHex(data.substr(0, 4)) : 0);
    const auto field = [&](const std::array<std::string, 16>& fields, int width) {
        return Fields(mask, [&](int p) {
            return (unit.missing >> p) & 1 ? std::string(static_cast<std::size_t>(width), '?') : fields[p];
        });
    };
    // The text is built before any counter is zeroed, so a read-and-clear returns the old counts.
    const auto counts = [&](std::array<std::uint16_t, 16>& values, bool clear) {
        const std::string text = Fields(mask, [&](int p) {
            return (unit.missing >> p) & 1 ? std::string("????") : HexDigits(values[p], 4);
        });
        for (int p = 0; p < 16 && clear; ++p) {
            if ((mask >> p) & 1) values[p] = 0;
        }
        return DataReply(text);
    };
    const auto each = [&](const std::function<void(int)>& change) {
        for (int p = 0; p < 16; ++p) {
            if ((mask >> p) & 1) change(p);
        }
        return Ack();
    };
    switch (letter) {
        case 'A':
            unit.awaitingClear = false;
            unit.inputs = unit.outputs = 0;
            return Ack();
        case 'H':
            unit.inputs |= mask;
            // A position is never input and output at once: with outputs 0x0003, mask 0x0001
            // leaves outputs 0x0002.
            unit.outputs &= static_cast<std::uint16_t>(~mask);
            return Ack();
        case 'I':
            unit.outputs |= mask;
            unit.inputs &= static_cast<std::uint16_t>(~mask);
            return Ack();
        default: break;
    }
    if (unit.kind == SimUnit::Kind::Digital) {
        switch (letter) {
            case 'M': {
                // Positions configured as outputs show what was written, all others what the field
                // sees: inputStates 0x0004 with output 5 on gives "0024".
                const auto states = static_cast<std::uint16_t>((unit.inputStates & ~unit.outputs) |
                                                               (unit.outputStates & unit.outputs));
                return DataReply(HexDigits(states, 4));
            }
            case 'K': unit.outputStates |= mask; return Ack();
            case 'L': unit.outputStates &= static_cast<std::uint16_t>(~mask); return Ack();
            case 'Q': return DataReply(HexDigits(unit.latches, 4));
            case 'R': {
                const std::string reply = DataReply(HexDigits(unit.latches, 4));
                unit.latches = 0;
                return reply;
            }
            case 'S': unit.latches &= static_cast<std::uint16_t>(~mask); return Ack();
            case 'O': case 'P': return Ack();
            case 'e': return counts(unit.durations, false);
            case 'f': return counts(unit.durations, true);
            case 'W': return counts(unit.events, false);
            case 'X': return counts(unit.events, true);
            case 'g': return each([&](int p) { unit.durations[p] = 0; });
            case 'Y': return each([&](int p) { unit.events[p] = 0; });
            default: return Ack();  // b, c, U, V: counters started or stopped
        }
    }
    switch (letter) {
        case 'L': return DataReply(field(unit.analogInputs, 4));
        case 'U': return DataReply(field(unit.averages, 4));
        case 'K': {
            return DataReply(Fields(mask, [&](int p) {
                return (unit.missing >> p) & 1 ? std::string("???") : HexDigits(unit.analogOutputs[p], 3);
            }));
        }
        case 'S': {
            // Data "0002800" writes 0x800 to position 1.
            const auto value = static_cast<std::uint16_t>(*ReadHex(data.substr(4)));
            return each([&](int p) { unit.analogOutputs[p] = value; });
        }
        case 'T': {
            const auto samples = static_cast<std::uint16_t>(*ReadHex(data.substr(4)));
            return each([&](int p) { unit.averagingSamples[p] = samples; });
        }
        case 'a': return DataReply(field(unit.minimums, 4));
        case 'd': return DataReply(field(unit.maximums, 4));
        case 'c': {
            const std::string reply = DataReply(field(unit.minimums, 4));
            // The minimum restarts from the present input. The acknowledgement each returns is
            // dropped, since the reply built above already carries one.
            each([&](int p) { unit.minimums[p] = unit.analogInputs[p]; });
            return reply;
        }
        case 'f': {
            const std::string reply = DataReply(field(unit.maximums, 4));
            each([&](int p) { unit.maximums[p] = unit.analogInputs[p]; });
            return reply;
        }
        case 'b': return each([&](int p) { unit.minimums[p] = unit.analogInputs[p]; });
        case 'e': return each([&](int p) { unit.maximums[p] = unit.analogInputs[p]; });
        case 'l': return DataReply(field(unit.temperatures, 4));
        case 'o': return DataReply(field(unit.temperatures, 4));
        case 'k': {
            const int probe = static_cast<int>(*ReadHex(data.substr(4)));
            return each([&](int p) { unit.probes[p] = probe; });
        }
        // DataLength has already refused unknown letters, so this is reached only if a letter is
        // added there without a case here.
        default: return Nak(kNakUnknownCommand);
    }
}

}  // namespace velbrin_test
