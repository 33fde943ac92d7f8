/*
 * Plays the controller's end of a serial line by answering each frame the peer collects with the
 * bytes the next step needs. The peer asks Complete whether the bytes so far make a whole frame,
 * then hands that frame to Serve, which moves the state machine on; both read the same state, so a
 * change to one dialogue step usually touches both. An answer is worked out when the request
 * arrives and parked in pending_ until an acknowledgement releases it. Tests reach the images and
 * the memory from their own threads through mutex_, while the dialogue state stays with the peer's
 * thread.
 */
#include "servers/serial/quarnel/tests/s5_simulator.h"

#include <algorithm>

namespace quarnel_test {
namespace {

constexpr std::uint8_t STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, DLE = 0x10, NAK = 0x15;
constexpr std::size_t kBlockBytes = 4096;  // 2048 data words per block
constexpr std::size_t kLeadBytes = 5;
constexpr std::size_t kLongestFrame = 4200;

// Where the text that starts at `from` closes with DLE `closer` (one past it), reading doubled DLEs as
// data; the text's bytes go to text. Nothing while it has not closed; a DLE before anything else closes
// it too, as broken (text then empty and broken set).
struct Closing {
    std::size_t end;
    Bytes text;
    bool broken;
};
// Scans pair by pair, so a DLE is judged only together with the byte after it. For 10 10 03 10 03
// the first pair gives a data byte 10, the 03 is plain data, and the last pair closes: text 10 03,
// end 5.
std::optional<Closing> FindClosing(std::span<const std::uint8_t> frame, std::size_t from, std::uint8_t closer) {
    Bytes text;
    for (std::size_t i = from; i < frame.size(); ++i) {
        if (frame[i] != DLE) {
            text.push_back(frame[i]);
            continue;
        }
        // A DLE at the very end may be half of a doubled one or of the closing pair, so the frame
        // counts as still open.
        if (i + 1 >= frame.size()) return std::nullopt;
        if (frame[i + 1] == DLE) {
            text.push_back(DLE);
            ++i;
            continue;
        }
        if (frame[i + 1] == closer) return Closing{i + 2, text, false};
        return Closing{i + 2, {}, true};
    }
    return std::nullopt;
}

// A text on the wire: DLEs doubled, DLE ETX, and (checked) the XOR of every byte sent.
Bytes Wire(const Bytes& text, bool checked) {
    Bytes wire;
    for (std::uint8_t b : text) {
        wire.push_back(b);
        if (b == DLE) wire.push_back(DLE);
    }
    wire.push_back(DLE);
    wire.push_back(ETX);
    if (checked) {
        // The XOR runs over the wire form, so both DLEs of a doubled pair enter it and cancel out,
        // and the closing DLE ETX is included. Text 10 03 10 10 has seven 10s and two 03s on the
        // wire, which gives 10. The check byte goes out single even when it equals DLE.
        std::uint8_t x = 0;
        for (std::uint8_t b : wire) x ^= b;
        wire.push_back(x);
    }
    return wire;
}

// Lengths must match too: an acknowledgement with a stray byte after it is not accepted.
bool Is(const Bytes& frame, std::initializer_list<std::uint8_t> bytes) {
    return std::equal(frame.begin(), frame.end(), bytes.begin(), bytes.end());
}

// High byte first: 20 00 reads as 0x2000. The caller has already made sure that two bytes are
// there.
std::size_t Word(const std::uint8_t* at) { return (std::size_t{at[0]} << 8) | at[1]; }

}  // namespace

S5Simulator::S5Simulator(int fd, Procedure procedure)
    : procedure_(procedure),
      memory_(0x10000, 0),
      peer_(fd, serialkit::FrameRule{[this](std::span<const std::uint8_t> f) { return Complete(f); },
                                     serialkit::Milliseconds{150}}) {
    peer_.SetResponder([this](const Bytes& frame) { return Serve(frame); });
}

// Finds the image behind an area letter, creating it zeroed on first use, and sets unit to the
// bytes per address. The pointer stays good while further images are added, since map nodes do not
// move. An unknown letter gives null and leaves unit alone, so callers test the pointer first.
Bytes* S5Simulator::Image(std::uint8_t letter, std::uint8_t block, std::size_t& unit) {
    std::size_t size = 0;
    switch (letter) {
        case 'E':
        case 'A':
        case 'M':
        case 'P':
            // Setting block to 0 gives these areas one image each, whatever block was passed. The
            // size covers every 16-bit address; the word areas below need twice as much for the
            // same reason.
            unit = 1, size = 0x10000, block = 0;
            break;
        case 'Z':
        case 'T':
        case 'S':
        case 'B':
            unit = 2, size = 0x20000, block = 0;
            break;
        case 'D':
        case 'X':
            unit = 2, size = kBlockBytes;
            break;
        default:
            return nullptr;
    }
    Bytes& image = images_[{letter, block}];
    if (image.empty()) image.assign(size, 0);
    return &image;
}

void S5Simulator::Store(char area, std::size_t address, const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    std::size_t unit = 0;
    Bytes* image = Image(static_cast<std::uint8_t>(area), 0, unit);
    // Bytes that would fall beyond the image are dropped, and an unknown area stores nothing.
    for (std::size_t i = 0; image != nullptr && i < bytes.size() && address * unit + i < image->size(); ++i) {
        (*image)[address * unit + i] = bytes[i];
    }
}

Bytes S5Simulator::Load(char area, std::size_t address, std::size_t count) const {
    std::lock_guard lock(mutex_);
    // Image may create an entry and so cannot be called from a const method; the choice of unit is
    // repeated here and has to agree with it. An area nobody has touched reads as zeros.
    const bool words = area == 'Z' || area == 'T' || area == 'S' || area == 'B';
    const auto found = images_.find({static_cast<std::uint8_t>(area), 0});
    if (found == images_.end()) return Bytes(count, 0);
    const std::size_t at = address * (words ? 2 : 1);
    return Bytes(found->second.begin() + static_cast<std::ptrdiff_t>(at),
                 found->second.begin() + static_cast<std::ptrdiff_t>(at + count));
}

void S5Simulator::StoreBlock(char area, std::uint8_t block, std::size_t word, const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    std::size_t unit = 0;
    Bytes* image = Image(static_cast<std::uint8_t>(area), block, unit);
    for (std::size_t i = 0; image != nullptr && i < bytes.size() && word * 2 + i < image->size(); ++i) {
        (*image)[word * 2 + i] = bytes[i];
    }
}

Bytes S5Simulator::LoadBlock(char area, std::uint8_t block, std::size_t word, std::size_t count) const {
    std::lock_guard lock(mutex_);
    const auto found = images_.find({static_cast<std::uint8_t>(area), block});
    if (found == images_.end()) return Bytes(count, 0);
    return Bytes(found->second.begin() + static_cast<std::ptrdiff_t>(word * 2),
                 found->second.begin() + static_cast<std::ptrdiff_t>(word * 2 + count));
}

void S5Simulator::ArmError(std::uint8_t number, std::size_t times) {
    std::lock_guard lock(mutex_);
    // Numbers queue behind those already armed, and AnswerTelegram takes one from the front for
    // each well-formed telegram. AS511 dialogues do not consult them.
    errors_.insert(errors_.end(), times, number);
}

void S5Simulator::SetEndlessReply(bool endless) {
    std::lock_guard lock(mutex_);
    endless_ = endless;
}

void S5Simulator::DefineBlock(std::uint8_t block, std::uint16_t address, std::uint16_t words) {
    std::lock_guard lock(mutex_);
    // Only the directory entry is set, replacing an earlier one; the block's contents have to be
    // put at that address with StoreMemory.
    directory_[block] = {address, words};
}

void S5Simulator::StoreMemory(std::size_t address, const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < bytes.size() && address + i < memory_.size(); ++i) memory_[address + i] = bytes[i];
}

Bytes S5Simulator::LoadMemory(std::size_t address, std::size_t count) const {
    std::lock_guard lock(mutex_);
    // A range running past the end of memory comes back shorter than asked, so callers should look
    // at the size.
    const std::size_t end = std::min(memory_.size(), address + count);
    return Bytes(memory_.begin() + static_cast<std::ptrdiff_t>(address),
                 memory_.begin() + static_cast<std::ptrdiff_t>(end));
}

void S5Simulator::SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

std::size_t S5Simulator::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool S5Simulator::Complete(std::span<const std::uint8_t> frame) const {
    // A lone STX restarts the dialogue in any state, so it must not wait for more bytes. It cannot
    // be mistaken for the start of an acceptable frame: telegrams begin with 00 and parameters
    // with DLE.
    if (frame.size() == 1 && frame[0] == STX) return true;
    // Noise that never closes is handed on at this length instead of being collected without end.
    if (frame.size() > kLongestFrame) return true;
    switch (state_) {
        case State::Telegram: {
            const std::optional<Closing> closing = FindClosing(frame, 0, ETX);
            if (!closing) return false;
            // Under 3964(R) one more byte, the block check, follows DLE ETX. A broken text is
            // complete at once, so its NAK does not wait for a check byte.
            return closing->broken || frame.size() >= closing->end + (procedure_ == Procedure::k3964R ? 1 : 0);
        }
        case State::OpenAck:
        case State::AnswerAck:
        case State::CloseStx:
        case State::CloseEnd:
        case State::EndAck:
            return frame.size() >= 2;
        case State::Parameters:
            // A read's parameters are DLE ACK, two addresses and DLE EOT, eight bytes in all. The
            // addresses are not doubled, so a 10 in one would mislead a scan for the closing pair;
            // the length decides instead. For the same reason the scan below starts after a
            // write's address (offset 4) or the look-up's 01 (offset 3).
            if (function_ == 0x04) return frame.size() >= 8;
            return FindClosing(frame, function_ == 0x03 ? 4 : 3, EOT).has_value();
        default:
            return true;
    }
}

Bytes S5Simulator::Serve(const Bytes& frame) {
    {
        std::lock_guard lock(mutex_);
        if (silent_) {
            // Frames dropped while silent also end the dialogue, so the server has to begin again
            // with STX afterwards.
            state_ = State::Idle;
            return {};
        }
    }
    // The lock is released by now: the handlers take the same non-recursive mutex themselves, and
    // must be free to wait at the gate without it.
    return procedure_ == Procedure::kAS511 ? ServeAS511(frame) : Serve3964(frame);
}

Bytes S5Simulator::Serve3964(const Bytes& frame) {
    if (Is(frame, {STX})) {
        state_ = State::Telegram;
        return {DLE};
    }
    const State state = state_;
    // Idle is set first and each accepted step overrides it, so every early return below ends the
    // dialogue.
    state_ = State::Idle;
    switch (state) {
        case State::Telegram: {
            const std::optional<Closing> closing = FindClosing(frame, 0, ETX);
            if (!closing || closing->broken) return {NAK};
            const bool checked = procedure_ == Procedure::k3964R;
            if (checked) {
                std::uint8_t x = 0;
                for (std::size_t i = 0; i < closing->end; ++i) x ^= frame[i];
                if (frame.size() != closing->end + 1 || frame.back() != x) return {NAK};
            }
            // Passed before locking, so that a test holding the gate can still call the public
            // methods.
            gate_.Pass();
            std::lock_guard lock(mutex_);
            ++requests_;
            if (endless_) {
                // One byte beyond what a reader stores: nothing is left on the line once it gives up.
                pending_.assign(2049, 0x00);
            } else {
                // A send telegram changes the image here, before its acknowledgement goes out, and
                // a fetch's data is fixed at this moment too.
                pending_ = Wire(AnswerTelegram(closing->text), checked);
            }
            state_ = State::ReplyGo;
            return {DLE, STX};
        }
        case State::ReplyGo:
            if (!Is(frame, {DLE})) return {};
            state_ = State::FinalAck;
            return pending_;
        case State::FinalAck:
            return {};
        default:
            return {};
    }
}

// Layout of text: 00 00, command, area letter, two address bytes, two count bytes, FF FF, then a
// send's data. With 00 00 'E' 'D' 05 02 00 03 FF FF the read starts at byte 4 of data block 5 and
// takes 6 bytes.
Bytes S5Simulator::AnswerTelegram(const Bytes& text) {
    constexpr std::uint8_t kFormatError = 0x0C, kNoAccess = 0x0A, kCommandError = 0x10;
    auto refuse = [](std::uint8_t number) { return Bytes{0, 0, 0, number}; };
    if (text.size() < 10 || text[0] != 0 || text[1] != 0 || text[8] != 0xFF || text[9] != 0xFF) {
        return refuse(kFormatError);
    }
    // Comes after the format check, so a malformed telegram does not use up an armed error.
    if (!errors_.empty()) {
        const std::uint8_t number = errors_.front();
        errors_.erase(errors_.begin());
        return refuse(number);
    }
    const std::uint8_t command = text[2];
    const std::uint8_t letter = text[3];
    if (command != 'E' && command != 'A') return refuse(kCommandError);
    const bool block = letter == 'D' || letter == 'X';
    std::size_t unit = 0;
    Bytes* image = Image(letter, block ? text[4] : 0, unit);
    if (image == nullptr) return refuse(kNoAccess);
    const std::size_t at = block ? std::size_t{text[5]} * 2 : Word(&text[4]) * unit;
    const std::size_t bytes = Word(&text[6]) * unit;
    if (at + bytes > image->size()) return refuse(kNoAccess);
    Bytes reply{0, 0, 0, 0};
    if (command == 'E') {
        if (text.size() != 10) return refuse(kFormatError);
        reply.insert(reply.end(), image->begin() + static_cast<std::ptrdiff_t>(at),
                     image->begin() + static_cast<std::ptrdiff_t>(at + bytes));
        return reply;
    }
    // The data must match the count exactly, and this is checked before the copy, so a refused
    // send leaves the image untouched.
    if (text.size() != 10 + bytes) return refuse(kFormatError);
    std::copy(text.begin() + 10, text.end(), image->begin() + static_cast<std::ptrdiff_t>(at));
    return reply;
}

Bytes S5Simulator::ServeAS511(const Bytes& frame) {
    if (Is(frame, {STX})) {
        state_ = State::Function;
        return {DLE, ACK};
    }
    const State state = state_;
    state_ = State::Idle;
    const bool ack = Is(frame, {DLE, ACK});
    switch (state) {
        case State::Function:
            if (frame.size() != 1 || (frame[0] != 0x04 && frame[0] != 0x03 && frame[0] != 0x1A)) return {};
            function_ = frame[0];
            state_ = State::OpenAck;
            return {STX};
        case State::OpenAck:
            if (!ack) return {};
            state_ = State::Parameters;
            return {0x16, DLE, ETX};
        case State::Parameters: {
            gate_.Pass();
            std::lock_guard lock(mutex_);
            ++requests_;
            Bytes answer = AnswerParameters(frame);
            // An empty answer means bad parameters and leaves the state Idle. A write has nothing
            // to send back, so the STX ending its answer already opens the closing frame and the
            // two states between are skipped.
            if (!answer.empty()) state_ = function_ == 0x03 ? State::CloseEnd : State::AnswerAck;
            return answer;
        }
        case State::AnswerAck:
            if (!ack) return {};
            state_ = State::CloseStx;
            return pending_;
        case State::CloseStx:
            if (!ack) return {};
            state_ = State::CloseEnd;
            return {STX};
        case State::CloseEnd:
            if (!ack) return {};
            state_ = State::EndAck;
            return {0x12, DLE, ETX};
        case State::EndAck:
            return {};
        default:
            return {};
    }
}

Bytes S5Simulator::AnswerParameters(const Bytes& frame) {
    const Bytes go{DLE, ACK, STX};
    if (frame.size() < 4 || frame[0] != DLE || frame[1] != ACK) return {};
    if (function_ == 0x04) {
        if (frame.size() != 8 || frame[6] != DLE || frame[7] != EOT) return {};
        const std::size_t start = Word(&frame[2]);
        const std::size_t end = Word(&frame[4]);
        if (end < start) return {};
        Bytes text(kLeadBytes, 0x00);
        text[2] = DLE;  // the leading bytes mean nothing to a reader; one DLE among them shows it is doubled
        // The end address is inclusive: 0x2000 to 0x2007 gives eight bytes, and 0xFFFF still lies
        // inside the 64K memory.
        text.insert(text.end(), memory_.begin() + static_cast<std::ptrdiff_t>(start),
                    memory_.begin() + static_cast<std::ptrdiff_t>(end + 1));
        pending_ = Wire(text, false);
        return go;
    }
    if (function_ == 0x03) {
        const std::optional<Closing> closing = FindClosing(frame, 4, EOT);
        const std::size_t start = Word(&frame[2]);
        // The closing pair must be the frame's last bytes and the data must fit in memory, or
        // nothing is written.
        if (!closing || closing->broken || closing->end != frame.size() ||
            start + closing->text.size() > memory_.size()) {
            return {};
        }
        std::copy(closing->text.begin(), closing->text.end(), memory_.begin() + static_cast<std::ptrdiff_t>(start));
        return go;
    }
    // The block number is doubled like any text, so block 16 arrives as 10 10 and still counts as
    // one byte.
    const std::optional<Closing> closing = FindClosing(frame, 3, EOT);
    if (frame[2] != 0x01 || !closing || closing->broken || closing->text.size() != 1) return {};
    const auto found = directory_.find(closing->text[0]);
    if (found == directory_.end()) {
        pending_ = {0x14, DLE, ETX};
        return go;
    }
    const auto [address, words] = found->second;
    const auto length = static_cast<std::uint16_t>(words + 5);
    // The address is sent outside the doubled text, so a 10 in it stays single. Block 5 at 0x2000
    // with 8 words answers 00 20 00, then 70 70 01 05 00 00 00 00 00 0D and DLE ETX, where 0D is 8
    // + 5.
    pending_ = {0x00, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
    const Bytes rest = Wire({0x70, 0x70, 0x01, closing->text[0], 0x00, 0x00, 0x00, 0x00,
                             static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)},
                            false);
    pending_.insert(pending_.end(), rest.begin(), rest.end());
    return go;
}

}  // namespace quarnel_test
