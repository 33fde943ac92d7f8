/*
 * Plays the controller's end of the line: it cuts incoming bytes into frames, checks them and
 * answers from a memory array. TorwickFrames tells peer_ where a frame ends, and peer_ hands each
 * one to Serve, which waits at the gate, opens the frame and lets Answer pick data, an
 * acknowledgement or an error. Reply builds the body and WireFrame stuffs it and adds the check
 * byte. The memory, armed errors, silent flag and counter are shared with the test's thread under
 * mutex_.
 */
#include "servers/serial/torwick/tests/torwick_simulator.h"

namespace torwick_test {
namespace {

constexpr std::uint8_t kFirst = 0xF1;
constexpr std::uint8_t kSecond = 0x59;
// Addresses on the wire are 16-bit and count half bytes, so 0x10000 units make 32768 bytes.
constexpr std::size_t kMemoryBytes = 0x10000 / 2;

bool Doubled(std::uint8_t b) { return b == kFirst || b == kSecond; }

// The check byte over bytes as they go on the wire: rotate right through a 16-bit copy, then XOR.
std::uint8_t Check(const Bytes& wireBytes) {
    unsigned check = 0;
    for (std::uint8_t b : wireBytes) {
        const unsigned twice = check | (check << 8);
        // The low bit moves to the top: 0x03 becomes 0x0303, shifted 0x0181, masked 0x81, and then
        // the next byte is XORed in.
        check = ((twice >> 1) & 0xFFu) ^ b;
    }
    return static_cast<std::uint8_t>(check);
}

// Unstuffs the bytes after the start bytes; the wire bytes before the last unstuffed one (copies included)
// go to covered. Nothing when a copy is missing or differs.
std::optional<Bytes> Unstuff(const Bytes& wire, std::size_t from, Bytes* covered) {
    Bytes plain;
    for (std::size_t i = from; i < wire.size(); ++i) {
        const std::uint8_t b = wire[i];
        const std::size_t copies = Doubled(b) ? 2 : 1;
        if (copies == 2 && (i + 1 >= wire.size() || wire[i + 1] != b)) {
            return std::nullopt;
        }
        // The last unstuffed byte is the check byte, which must not cover itself; if it is
        // doubled, both copies stay out.
        if (covered != nullptr && i + copies < wire.size()) {
            covered->insert(covered->end(), copies, b);
        }
        plain.push_back(b);
        i += copies - 1;
    }
    return plain;
}

std::size_t Word(const Bytes& bytes, std::size_t at) { return (std::size_t{bytes[at]} << 8) | bytes[at + 1]; }

}  // namespace

serialkit::FrameRule TorwickFrames() {
    return {[](std::span<const std::uint8_t> sofar) {
        if (sofar.size() < 2 || sofar[0] != kFirst || sofar[1] != kSecond) {
            return false;
        }
        // Unstuffed length so far, and whether the last byte still waits for its copy.
        std::size_t plain = 2;
        Bytes head;
        for (std::size_t i = 2; i < sofar.size(); ++i) {
            if (Doubled(sofar[i])) {
                // A doubled byte at the very end may still get its copy, so the frame cannot be
                // complete yet. The copy's value is not compared here; Unstuff does that later.
                if (i + 1 >= sofar.size()) return false;
                ++i;
            }
            if (head.size() < 2) head.push_back(sofar[i]);
            ++plain;
        }
        // The length leaves out two start bytes, its own two bytes and the check byte, hence the
        // 5: a read request with length 6 ends at 11 unstuffed bytes.
        return head.size() == 2 && plain >= 4 && plain == Word(head, 0) + 5;
    },
            // Only a damaged frame ends by the gap: long enough that a loaded machine never cuts a good one.
            serialkit::Milliseconds{150}};
}

// The body must already begin with its length field. The check runs over the stuffed bytes without
// the start bytes, and is itself doubled when it comes out as F1 or 59.
Bytes WireFrame(const Bytes& body) {
    Bytes wire{kFirst, kSecond};
    Bytes covered;
    for (std::uint8_t b : body) {
        const std::size_t copies = Doubled(b) ? 2 : 1;
        wire.insert(wire.end(), copies, b);
        covered.insert(covered.end(), copies, b);
    }
    const std::uint8_t check = Check(covered);
    wire.insert(wire.end(), Doubled(check) ? 2 : 1, check);
    return wire;
}

std::optional<Bytes> OpenFrame(const Bytes& wire) {
    if (wire.size() < 3 || wire[0] != kFirst || wire[1] != kSecond) {
        return std::nullopt;
    }
    Bytes covered;
    std::optional<Bytes> plain = Unstuff(wire, 2, &covered);
    if (!plain || plain->size() < 3 || Check(covered) != plain->back()) {
        return std::nullopt;
    }
    plain->pop_back();
    // What is returned keeps the length field but not the check byte, so an 8-byte body must state
    // length 6.
    if (Word(*plain, 0) != plain->size() - 2) {
        return std::nullopt;
    }
    return plain;
}

TorwickSimulator::TorwickSimulator(int fd, std::uint8_t slave, std::uint8_t replyHighNibble)
    : slave_(slave & 0x0F),
      replyHighNibble_(static_cast<std::uint8_t>(replyHighNibble << 4)),
      memory_(kMemoryBytes, 0),
      peer_(fd, TorwickFrames()) {
    peer_.SetResponder([this](const Bytes& wire) { return Serve(wire); });
}

void TorwickSimulator::Store(std::size_t byteIndex, const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    // Bytes that would land past the end of the memory are dropped.
    for (std::size_t i = 0; i < bytes.size() && byteIndex + i < memory_.size(); ++i) {
        memory_[byteIndex + i] = bytes[i];
    }
}

Bytes TorwickSimulator::Load(std::size_t byteIndex, std::size_t count) const {
    std::lock_guard lock(mutex_);
    if (byteIndex >= memory_.size()) return {};
    const std::size_t end = std::min(memory_.size(), byteIndex + count);
    return Bytes(memory_.begin() + static_cast<std::ptrdiff_t>(byteIndex),
                 memory_.begin() + static_cast<std::ptrdiff_t>(end));
}

void TorwickSimulator::ArmError(std::uint8_t first, std::uint8_t second, std::size_t times) {
    std::lock_guard lock(mutex_);
    // Each answered request uses up one entry, in order; requests for another slave or met with
    // silence use none.
    errors_.insert(errors_.end(), times, {first, second});
}

void TorwickSimulator::SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

std::size_t TorwickSimulator::Served() const {
    std::lock_guard lock(mutex_);
    return served_;
}

Bytes TorwickSimulator::Serve(const Bytes& wire) {
    // Waits before taking mutex_, so a test can still call Store, Load or ArmError while a request
    // is held here.
    gate_.Pass();
    const std::optional<Bytes> body = OpenFrame(wire);
    // body: length (2), command, slave, start (2), end (2), data...
    if (!body || body->size() < 8 || ((*body)[3] & 0x0F) != slave_) {
        return {};
    }
    std::lock_guard lock(mutex_);
    return silent_ ? Bytes{} : Answer(*body);
}

Bytes TorwickSimulator::Answer(const Bytes& body) {
    // Armed errors go first, even for a request that would be refused anyway. The caller holds
    // mutex_.
    if (!errors_.empty()) {
        const auto [first, second] = errors_.front();
        errors_.pop_front();
        return Refuse(first, second);
    }
    constexpr std::uint8_t kIllegalParameter = 24;
    const std::size_t start = Word(body, 4);
    const std::size_t end = Word(body, 6);
    // Both ends are inclusive and two units make a byte: 0 to 43 gives 22 bytes. A reversed range
    // gives 0 and is refused below. With 16-bit ends, at + count cannot pass the end of memory_.
    const std::size_t count = end >= start ? (end - start + 1) / 2 : 0;
    const std::size_t at = start / 2;
    const std::uint8_t command = body[2];
    if (command == 0xA2 && body.size() == 8 && count >= 1 && count <= 255) {
        ++served_;
        return Reply(3, Bytes(memory_.begin() + static_cast<std::ptrdiff_t>(at),
                              memory_.begin() + static_cast<std::ptrdiff_t>(at + count)));
    }
    // The data must be exactly as long as the unit range says, or nothing is stored.
    if (command == 0xA1 && count >= 1 && body.size() == 8 + count && count <= 252) {
        std::copy(body.begin() + 8, body.end(), memory_.begin() + static_cast<std::ptrdiff_t>(at));
        ++served_;
        return Reply(0, {});
    }
    return Refuse(kIllegalParameter, 0);
}

Bytes TorwickSimulator::Reply(std::uint8_t status, const Bytes& payload) const {
    // Counts the status and slave bytes plus the payload, but not the length field: a two-byte
    // word gives length 4 in a 6-byte body.
    const std::size_t length = 2 + payload.size();
    // Sized once and filled in place: growing a four-byte vector by the payload made the optimiser see a copy
    // past its old end (a false -Warray-bounds of g++ 12).
    Bytes body(4 + payload.size());
    body[0] = static_cast<std::uint8_t>(length >> 8);
    body[1] = static_cast<std::uint8_t>(length & 0xFF);
    body[2] = status;
    body[3] = static_cast<std::uint8_t>(replyHighNibble_ | slave_);
    std::copy(payload.begin(), payload.end(), body.begin() + 4);
    return WireFrame(body);
}

}  // namespace torwick_test
