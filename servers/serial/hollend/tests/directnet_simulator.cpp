/*
 * Plays the slaves' side of DirectNET on a file descriptor, so that tests can run whole
 * transactions against simulated memory. The peer cuts incoming bytes into frames with FrameLength
 * and passes each to Answer, a state machine that goes from the enquiry to the header and then to
 * reading or writing, and returns the reply. Tests edit memory, queue faults and inspect accepted
 * requests under the same mutex that Answer holds. The state machine also sets expectedBlock_,
 * which tells the framing how long the next written block is.
 */
#include "servers/serial/hollend/tests/directnet_simulator.h"

#include <algorithm>
#include <condition_variable>
#include <utility>

namespace hollend_test {
namespace {

constexpr std::uint8_t SOH = 0x01, STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, NAK = 0x15,
                       ETB = 0x17;
constexpr std::size_t kBlock = 256;
// Neither ACK nor NAK, so the master's Handshake gives up at once instead of sending again.
constexpr std::uint8_t kGarbage = 0x3F;

// Reads upper-case hexadecimal digits; any other character, lower case included, gives nothing.
// The caller must make sure the frame is long enough, as OnHeader does by testing for 17 bytes
// first.
std::optional<unsigned> HexField(const Bytes& frame, std::size_t at, std::size_t digits) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        const std::uint8_t c = frame[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

// Words are stored low byte first, so 0x1234 lies as 34 12. The reference is used directly as the
// index, without subtracting 1, just as OnHeader and Memory do; no range is checked.
std::uint16_t SimSlave::Word(std::size_t reference) const {
    return static_cast<std::uint16_t>(words[2 * reference] | (words[2 * reference + 1] << 8));
}

void SimSlave::SetWord(std::size_t reference, std::uint16_t value) {
    words[2 * reference] = static_cast<std::uint8_t>(value);
    words[2 * reference + 1] = static_cast<std::uint8_t>(value >> 8);
}

DirectNetSimulator::DirectNetSimulator(int fd) {
    // Both callbacks capture this, so the object must stay at its address while the peer exists.
    serialkit::FrameRule frames{[this](std::span<const std::uint8_t> f) {
                                    return f.size() >= FrameLength(Bytes(f.begin(), f.end()));
                                },
                                serialkit::Milliseconds(20)};
    peer_ = std::make_unique<serialkit::ScriptedPeer>(fd, std::move(frames));
    peer_->SetResponder([this](const Bytes& frame) { return Answer(frame); });
}

DirectNetSimulator::~DirectNetSimulator() {
    // The gate opens first so that an Answer held in Pass() can go on. The peer is then destroyed
    // while the members its callbacks use still exist.
    gate_.Open();
    peer_.reset();
}

// The master's frames by their first byte: the enquiry (3), the header (17), a block (its data and 3), a
// control character (1). Anything else is taken a byte at a time.
std::size_t DirectNetSimulator::FrameLength(const Bytes& f) const {
    if (f.empty()) return 1;
    switch (f[0]) {
        case 'N': return 3;
        case SOH: return 17;
        // For a 300-byte write this is 259, then 44 + 3 = 47. The length must be set before the
        // block arrives, since a data byte can have the value of a control character and cannot
        // mark the end.
        case STX: return expectedBlock_.load() + 3;
        default: return 1;
    }
}

void DirectNetSimulator::AddSlave(int slave) {
    std::lock_guard lock(mutex_);
    // Creates the slave when it is absent and leaves an existing one's memory alone.
    slaves_[slave];
}

void DirectNetSimulator::Edit(int slave, const std::function<void(SimSlave&)>& change) {
    std::lock_guard lock(mutex_);
    // change runs with the mutex held, so it must not call a method here that locks it again. A
    // slave that was not added makes at() throw.
    change(slaves_.at(slave));
}

void DirectNetSimulator::Inject(Stage stage, Fault fault, std::size_t count) {
    std::lock_guard lock(mutex_);
    // Faults queue behind earlier ones of the same stage, and each is used up by one answer: two
    // NAKs at the header refuse two sendings and let the third be examined.
    faults_[stage].insert(faults_[stage].end(), count, fault);
}

void DirectNetSimulator::SendEmptyFinalBlock(bool on) {
    std::lock_guard lock(mutex_);
    emptyFinalBlock_ = on;
}

std::vector<Bytes> DirectNetSimulator::Requests() const { return peer_->Requests(); }

bool DirectNetSimulator::WaitForRequests(std::size_t count) const { return peer_->WaitForRequests(count); }

// Clears the records alone: memory, queued faults and the state of a running transaction stay.
void DirectNetSimulator::ForgetRequests() {
    peer_->ForgetRequests();
    std::lock_guard lock(mutex_);
    transactions_.clear();
}

std::vector<SimTransaction> DirectNetSimulator::Transactions() const {
    std::lock_guard lock(mutex_);
    return transactions_;
}

bool DirectNetSimulator::WaitForTransactions(std::size_t count) const {
    std::unique_lock lock(mutex_);
    // A transaction counts from the moment its header is accepted, so a write seen here may not
    // have reached memory yet. The result is false when the time runs out first.
    return changed_.wait_for(lock, serialkit::kGenerous, [&] { return transactions_.size() >= count; });
}

std::uint8_t DirectNetSimulator::Lrc(const Bytes& bytes) {
    std::uint8_t lrc = 0;
    for (std::uint8_t b : bytes) lrc ^= b;
    return lrc;
}

// The caller must hold mutex_; the handlers run under the lock Answer takes.
std::optional<Fault> DirectNetSimulator::TakeFault(Stage stage) {
    auto& queue = faults_[stage];
    if (queue.empty()) return std::nullopt;
    const Fault fault = queue.front();
    queue.pop_front();
    return fault;
}

Bytes DirectNetSimulator::Answer(const Bytes& frame) {
    const bool enquiry = frame.size() == 3 && frame[0] == 'N' && frame[2] == ENQ;
    if (enquiry) {
        gate_.Pass();  // outside the lock: a test may hold the line here
    }
    std::lock_guard lock(mutex_);
    if (enquiry) {
        return OnEnquiry(frame);  // an enquiry starts a transaction in any state
    }
    if (frame.size() == 1 && frame[0] == EOT) {
        state_ = State::Idle;  // the master's EOT ends every transaction
        expectedBlock_ = 0;
        return {};
    }
    switch (state_) {
        case State::Idle: return {};
        case State::Enquired: return OnHeader(frame);
        case State::Reading: return frame.size() == 1 ? OnReadAnswer(frame[0]) : Bytes{};
        case State::ReadDone:
            // The ACK of an empty final block is answered with EOT once; without such a block the
            // EOT has already gone out.
            if (frame.size() == 1 && frame[0] == ACK && emptyBlockSent_) {
                emptyBlockSent_ = false;
                return {EOT};
            }
            return {};
        case State::Writing: return OnWriteBlock(frame);
    }
    return {};
}

Bytes DirectNetSimulator::OnEnquiry(const Bytes& frame) {
    state_ = State::Idle;
    expectedBlock_ = 0;
    // The enquiry carries the slave number plus 0x20: slave 5 arrives as 0x25.
    const int slave = frame[1] - 0x20;
    if (slaves_.count(slave) == 0) return {};  // another slave's enquiry
    state_ = State::Enquired;
    slave_ = slave;
    // BadLrc stands for no fault here, since an enquiry has no LRC; an injected BadLrc is used up
    // and the answer is still ACK.
    switch (TakeFault(Stage::Enquiry).value_or(Fault::BadLrc)) {
        case Fault::Nak: return {'N', frame[1], NAK};
        case Fault::Garbage: return {'N', frame[1], kGarbage};
        case Fault::Silence: return {};
        case Fault::BadLrc: break;
    }
    return {'N', frame[1], ACK};
}

Bytes DirectNetSimulator::OnHeader(const Bytes& f) {
    // A fault comes before any examination of the header. The state stays Enquired, as it does
    // after a NAK below, so the header can be sent again.
    if (const std::optional<Fault> fault = TakeFault(Stage::Header)) {
        if (*fault == Fault::Silence) return {};
        return {*fault == Fault::Garbage ? kGarbage : NAK};
    }
    // The LRC covers the 14 bytes between SOH and ETB.
    if (f.size() != 17 || f[0] != SOH || f[15] != ETB || Lrc(Bytes(f.begin() + 1, f.begin() + 15)) != f[16]) {
        return {NAK};
    }
    const auto slave = HexField(f, 1, 2);
    const auto reference = HexField(f, 5, 4);
    const auto blocks = HexField(f, 9, 2);
    const auto last = HexField(f, 11, 2);
    const auto master = HexField(f, 13, 2);
    const bool operationKnown = f[3] == '0' || f[3] == '8';
    const bool typeKnown = f[4] >= '1' && f[4] <= '3';
    if (!slave || static_cast<int>(*slave) != slave_ || !operationKnown || !typeKnown || !reference || !blocks ||
        !last || !master || *master != 0) {
        return {NAK};
    }
    // The byte count comes in two fields: 01 complete blocks and 2C more bytes are 1 x 256 + 44 =
    // 300.
    current_ = SimTransaction{slave_, f[3] == '8', static_cast<char>(f[4]), *reference, *blocks * kBlock + *last};
    SimSlave& memory = slaves_.at(slave_);
    const std::size_t unit = current_.type == '1' ? 2 : 1;
    const std::size_t size = current_.type == '1' ? memory.words.size() : memory.bits2.size();
    // This is the one range check of a transfer, made in bytes; the later copies go through the
    // raw pointer from Memory without another.
    if (current_.bytes == 0 || current_.reference * unit + current_.bytes > size) return {NAK};
    transactions_.push_back(current_);
    changed_.notify_all();
    block_ = 0;
    if (current_.write) {
        state_ = State::Writing;
        written_.clear();
        expectedBlock_ = WriteBlockSize(0);
        return {ACK};
    }
    state_ = State::Reading;
    Bytes reply{ACK};
    // The first data block follows the ACK in the same reply. With a Silence fault at the block
    // stage the ACK goes out alone.
    const Bytes block = NextReadBlock();
    reply.insert(reply.end(), block.begin(), block.end());
    return reply;
}

std::uint8_t* DirectNetSimulator::Memory(SimSlave& slave) {
    if (current_.type == '1') return slave.words.data() + 2 * current_.reference;
    return slave.Bits(current_.type).data() + current_.reference;
}

// The block numbered block_ of the read: whole 256-byte blocks, then the rest; the last block ends with ETX.
Bytes DirectNetSimulator::NextReadBlock() {
    const std::optional<Fault> fault = TakeFault(Stage::Block);
    if (fault == Fault::Silence) return {};
    const std::size_t from = block_ * kBlock;
    // A 300-byte read gives 256 bytes with ETB, then 44 with ETX; a 256-byte read gives a single
    // block with ETX.
    const std::size_t size = std::min(kBlock, current_.bytes - from);
    const bool final = from + size == current_.bytes;
    const std::uint8_t* data = Memory(slaves_.at(slave_)) + from;
    Bytes block{STX};
    block.insert(block.end(), data, data + size);
    const std::uint8_t lrc = Lrc(Bytes(data, data + size));
    block.push_back(final ? ETX : ETB);
    // The XOR with a non-zero value always yields a wrong LRC. The fault is used up by this
    // sending, so the repeat after a NAK is correct unless another is queued.
    block.push_back(fault == Fault::BadLrc || fault == Fault::Garbage ? static_cast<std::uint8_t>(lrc ^ 0xA5) : lrc);
    return block;
}

Bytes DirectNetSimulator::OnReadAnswer(std::uint8_t answer) {
    if (answer == NAK) return NextReadBlock();
    if (answer != ACK) return {};
    // block_ moves on ACK alone, so a NAK gets the same block again.
    ++block_;
    if (block_ * kBlock < current_.bytes) return NextReadBlock();
    state_ = State::ReadDone;
    if (emptyFinalBlock_ && current_.bytes % kBlock == 0) {
        emptyBlockSent_ = true;
        return {STX, ETX, ETX};
    }
    return {EOT};
}

// A write's blocks: bytes / 256 complete blocks ending with ETB, then the final block of the rest ending
// with ETX, which is empty (STX, ETX, ETX) when the count is a multiple of 256. Memory changes only once
// the final block is in, as a slave commits a whole transfer.
std::size_t DirectNetSimulator::WriteBlockSize(std::size_t block) const {
    // 600 bytes make blocks of 256, 256 and 88; 512 bytes make 256, 256 and 0.
    return block < current_.bytes / kBlock ? kBlock : current_.bytes % kBlock;
}

Bytes DirectNetSimulator::OnWriteBlock(const Bytes& f) {
    const std::size_t finalBlock = current_.bytes / kBlock;
    if (block_ > finalBlock) return {};  // every block is in: only the EOT is expected
    const std::size_t from = block_ * kBlock;
    const std::size_t size = WriteBlockSize(block_);
    // A fault leaves block_ and the expected length unchanged, so the same block is awaited again.
    if (const std::optional<Fault> fault = TakeFault(Stage::Block)) {
        if (*fault == Fault::Silence) return {};
        return {*fault == Fault::Garbage ? kGarbage : NAK};
    }
    const bool final = block_ == finalBlock;
    // An empty block's LRC is ETX rather than the 0 that Lrc gives for no bytes, matching
    // DNetComputeLRC, which returns the byte at first for an empty range.
    const std::uint8_t lrc = size == 0 ? ETX : Lrc(Bytes(f.begin() + 1, f.begin() + 1 + static_cast<long>(size)));
    if (f.size() != size + 3 || f[0] != STX || f[size + 1] != (final ? ETX : ETB) || lrc != f[size + 2]) {
        return {NAK};
    }
    written_.resize(from);
    written_.insert(written_.end(), f.begin() + 1, f.begin() + 1 + static_cast<long>(size));
    if (final) std::copy(written_.begin(), written_.end(), Memory(slaves_.at(slave_)));
    ++block_;
    // Set before the ACK is returned, so that the framing knows the next block's length when it
    // arrives.
    expectedBlock_ = block_ <= finalBlock ? WriteBlockSize(block_) : 0;
    return {ACK};
}

}  // namespace hollend_test
