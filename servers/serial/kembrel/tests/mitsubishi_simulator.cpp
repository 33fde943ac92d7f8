/*
 * Plays the controller's end of the line. The peer cuts incoming characters into frames with
 * MitsubishiFrames and hands each to Serve, which returns the bytes to send back, or none. Serve
 * drops what is not a request for this station, waits at the gate, then takes the next queued
 * fault, if there is one, which replaces or alters the answer. Answer checks the request and reads
 * or writes the memory that Set and Get reach from the test under the same mutex. A read reply
 * also leaves a flag that lets the following frame count as its acknowledgement.
 */
#include "servers/serial/kembrel/tests/mitsubishi_simulator.h"

#include <cstdio>
#include <cstdlib>

namespace kembrel_test {
namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

// Characters one element of device takes in a reply or a write.
std::size_t Width(const std::string& device, long address, bool bitCommand) {
    if (bitCommand) return 1;
    return device == "CN" && address >= 200 ? 8 : 4;
}

// The device letters and number of a 5-character address field.
bool SplitAddress(const std::string& field, std::string& device, long& address) {
    std::size_t letters = 0;
    while (letters < field.size() && field[letters] >= 'A' && field[letters] <= 'Z') ++letters;
    if (letters == 0 || letters == field.size()) return false;
    device = field.substr(0, letters);
    const std::string digits = field.substr(letters);
    char* end = nullptr;
    // "X0017" gives 15 but "D0017" gives 17. An 8 or 9 in an octal address stops the conversion
    // early, and the end check then rejects the field.
    address = std::strtol(digits.c_str(), &end, device == "X" || device == "Y" ? 8 : 10);
    return end != nullptr && *end == '\0';
}

// Gives -1 for text that is not hexadecimal: "0A" is 10, "0G" is -1. Empty text needs its own
// test, because strtol leaves end at the terminator there too.
long HexValue(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 16);
    return end != nullptr && *end == '\0' && !text.empty() ? value : -1;
}

std::string Hex(std::uint32_t value, std::size_t digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", static_cast<int>(digits), value);
    std::string out(text);
    // The printf width is only a minimum, so a larger value is cut to its low digits: 0x12345 in
    // four digits gives "2345".
    return out.substr(out.size() - digits);
}

}  // namespace

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Adds the character codes modulo 256: "00FF" is 48 + 48 + 70 + 70 = 236, so "EC".
std::string SumOf(const std::string& text) {
    unsigned total = 0;
    for (unsigned char c : text) total += c;
    return Hex(total % 256, 2);
}

serialkit::FrameRule MitsubishiFrames() {
    return {[](std::span<const std::uint8_t> sofar) {
        const std::size_t size = sofar.size();
        switch (static_cast<char>(sofar[0])) {
            case ACK: return size == 5;
            case NAK: return size == 7;
            // Eight characters is a reply without data: STX, station, PC, ETX and sum. The ETX
            // must be third from the end so that both sum characters are in.
            case STX: return size >= 8 && sofar[size - 3] == ETX;
            case ENQ: {
                // The count ends at character 15, and the length of a write cannot be worked out
                // before it.
                if (size < 15) return false;
                const std::string head(sofar.begin(), sofar.begin() + 15);
                const long count = HexValue(head.substr(13, 2));
                // A read has no data, so its sum ends it at 17. A write with an unreadable count
                // or address also ends there and still reaches Answer, which refuses it.
                if (head[6] == 'R' || count < 0) return size == 17;
                std::string device;
                long address = 0;
                if (!SplitAddress(head.substr(8, 5), device, address)) return size == 17;
                const std::size_t elements = count == 0 ? 256 : static_cast<std::size_t>(count);
                // A WW of two D registers is 17 + 2 * 4 = 25 characters, a BW of three bits 20.
                return size == 17 + elements * Width(device, address, head[5] == 'B');
            }
            default: return false;
        }
    },
            // Only noise and damaged frames end by the gap: long enough that a loaded machine never cuts a good one.
            serialkit::Milliseconds{150}};
}

MitsubishiSimulator::MitsubishiSimulator(int fd, std::string station, std::string pc)
    : station_(std::move(station)), pc_(std::move(pc)), peer_(fd, MitsubishiFrames()) {
    peer_.SetResponder([this](const Bytes& frame) { return Serve(frame); });
}

void MitsubishiSimulator::Set(const std::string& device, long address, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    memory_[device][address] = value;
}

// Looks up without inserting; an address that was never set reads as 0.
std::uint32_t MitsubishiSimulator::Get(const std::string& device, long address) const {
    std::lock_guard lock(mutex_);
    const auto found = memory_.find(device);
    if (found == memory_.end()) return 0;
    const auto value = found->second.find(address);
    return value == found->second.end() ? 0 : value->second;
}

void MitsubishiSimulator::Arm(Fault fault, std::size_t times) {
    std::lock_guard lock(mutex_);
    faults_.insert(faults_.end(), times, fault);
}

std::vector<std::string> MitsubishiSimulator::Frames() const {
    std::vector<std::string> frames;
    for (const Bytes& frame : peer_.Requests()) frames.push_back(ToText(frame));
    return frames;
}

std::size_t MitsubishiSimulator::Acknowledged() const {
    std::lock_guard lock(mutex_);
    return acknowledged_;
}

Bytes MitsubishiSimulator::Serve(const Bytes& frame) {
    const std::string text = ToText(frame);
    {
        std::lock_guard lock(mutex_);
        // Whatever frame comes next clears the flag, so an acknowledgement counts only directly
        // after a read reply, and a repeated one is not counted twice.
        const bool expected = awaitingAck_;
        awaitingAck_ = false;
        if (text.empty() || text[0] != ENQ) {
            if (expected && text == std::string(1, ACK) + station_ + pc_) ++acknowledged_;
            return {};
        }
        if (text.size() < 17 || text.substr(1, 2) != station_ || text.substr(3, 2) != pc_) return {};
    }
    // Passed without the lock, so a held answer never blocks the test's calls.
    gate_.Pass();
    // The queue is looked at only after the gate, so a fault armed or a value set while the answer
    // is held still affects it.
    std::lock_guard lock(mutex_);
    if (faults_.empty()) return ToBytes(Answer(text));
    const Fault fault = faults_.front();
    faults_.pop_front();
    // Silence and NAK return before Answer runs, so a write leaves memory unchanged. With the
    // other faults the write is carried out and only its answer is altered.
    if (fault.kind == Fault::Kind::Silent) return {};
    if (fault.kind == Fault::Kind::Nak) return ToBytes(Framed(NAK, station_ + pc_ + fault.code, false));
    std::string answer = Answer(text);
    if (fault.kind == Fault::Kind::Noise) return ToBytes(std::string(fault.noise, 'Z') + answer);
    // A damaged answer is never acknowledged.
    awaitingAck_ = false;
    if (fault.kind == Fault::Kind::BadSum) {
        answer.back() = answer.back() == '0' ? '1' : '0';
    } else if (fault.kind == Fault::Kind::OtherStation) {
        answer[1] = answer[1] == '0' ? '1' : '0';
        // The sum is made to fit the changed station again, leaving the station as the one thing
        // wrong with the reply.
        if (answer[0] == STX) answer.replace(answer.size() - 2, 2, SumOf(answer.substr(1, answer.size() - 3)));
    } else {
        answer.resize(answer.size() - 3);
    }
    return ToBytes(answer);
}

std::string MitsubishiSimulator::Framed(char lead, const std::string& body, bool sum) const {
    return std::string(1, lead) + body + (sum ? SumOf(body) : "");
}

std::string MitsubishiSimulator::Answer(const std::string& request) {
    const std::string refused = Framed(NAK, station_ + pc_ + "02", false);
    const std::string command = request.substr(5, 2);
    const long count = HexValue(request.substr(13, 2));
    std::string device;
    long address = 0;
    if (!SplitAddress(request.substr(8, 5), device, address) || count < 0 ||
        (command != "BR" && command != "WR" && command != "BW" && command != "WW")) {
        return Framed(NAK, station_ + pc_ + "06", false);
    }
    // A count of "00" stands for 256 elements, which two hexadecimal digits cannot express.
    const std::size_t elements = count == 0 ? 256 : static_cast<std::size_t>(count);
    const bool bits = command[0] == 'B';
    const std::size_t width = Width(device, address, bits);
    const std::size_t dataSize = command[1] == 'W' ? elements * width : 0;
    // The sum covers the 14 characters from station to count plus the data. The length is compared
    // first, since substr throws when its start lies past the end.
    if (request.size() != 17 + dataSize || SumOf(request.substr(1, 14 + dataSize)) != request.substr(15 + dataSize)) {
        return refused;
    }
    auto& values = memory_[device];
    if (command[1] == 'R') {
        std::string data;
        for (std::size_t i = 0; i < elements; ++i) {
            const std::uint32_t value = values[address + static_cast<long>(i)];
            data += bits ? std::string(1, value != 0 ? '1' : '0') : Hex(value, width);
        }
        awaitingAck_ = true;
        return Framed(STX, station_ + pc_ + data + ETX, true);
    }
    for (std::size_t i = 0; i < elements; ++i) {
        // Data starts at character 15: in a WW of two words, characters 15 to 18 go to the address
        // and 19 to 22 to the next one.
        const std::string chars = request.substr(15 + i * width, width);
        const long value = bits ? (chars == "1" ? 1 : chars == "0" ? 0 : -1) : HexValue(chars);
        if (value < 0) return Framed(NAK, station_ + pc_ + "06", false);
        values[address + static_cast<long>(i)] = static_cast<std::uint32_t>(value);
    }
    return Framed(ACK, station_ + pc_, false);
}

}  // namespace kembrel_test
