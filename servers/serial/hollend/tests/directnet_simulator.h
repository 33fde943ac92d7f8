#pragma once
// A simulated DirectNET line for the tests: any number of slaves, each with its memory by data type and
// reference, answering on one end of a line through the serial kit's scripted peer. Written from the
// protocol's frame description alone (its own LRC, its own header parse, its own blocks), never from the
// server's encoder, so that one bug cannot pass both ways.
//
// Each transaction runs a state machine: the enquiry "N", slave + 0x20, ENQ is answered "N", slave + 0x20,
// ACK; the 17-byte header is checked (SOH, slave, operation '0' read or '8' write, type '1'-'3', reference,
// byte count as complete blocks and final bytes, master "00", ETB, LRC) and answered ACK or NAK; a read
// then sends its blocks (STX, up to 256 bytes, ETB or ETX, LRC), each after the master's ACK of the one
// before (NAK sends it again), then EOT; a write takes its blocks, each answered ACK or (wrong LRC, or a
// block that is not the one expected) NAK: complete blocks end with ETB, and the final block, with ETX,
// holds the rest of the byte count, so that it is empty when the count is a multiple of 256.
// The master's EOT ends any transaction. Memory: a type-1 reference is one 16-bit word (low byte first),
// a type-2 or type-3 reference one byte of eight bits.
//
// Injection: NAK, garbage or silence at the enquiry, the header or a block; a read block with a wrong LRC;
// an empty final block after a read of whole blocks. A reply gate holds the answer to an enquiry for
// tests that queue work meanwhile.
//
// Threads: the peer's thread serves; every public call is thread-safe (one lock, never held while the
// reply is written).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/serialkit/reply_gate.h"
#include "tests/serialkit/scripted_peer.h"

namespace hollend_test {

using Bytes = serialkit::Bytes;

struct SimSlave {
    std::vector<std::uint8_t> words = std::vector<std::uint8_t>(2 * 65536, 0);  // type 1, by 2 x reference
    std::vector<std::uint8_t> bits2 = std::vector<std::uint8_t>(65536, 0);      // type 2, by reference
    std::vector<std::uint8_t> bits3 = std::vector<std::uint8_t>(65536, 0);      // type 3, by reference

    std::uint16_t Word(std::size_t reference) const;
    void SetWord(std::size_t reference, std::uint16_t value);
    std::vector<std::uint8_t>& Bits(char type) { return type == '2' ? bits2 : bits3; }
};

struct SimTransaction {
    int slave;
    bool write;
    char type;
    std::size_t reference;
    std::size_t bytes;
};

enum class Stage { Enquiry, Header, Block };
enum class Fault { Nak, Garbage, Silence, BadLrc };

class DirectNetSimulator {
public:
    explicit DirectNetSimulator(int fd);
    ~DirectNetSimulator();

    void AddSlave(int slave);
    void Edit(int slave, const std::function<void(SimSlave&)>& change);

    // The next `count` answers at `stage` carry the fault (BadLrc: read blocks only).
    void Inject(Stage stage, Fault fault, std::size_t count = 1);
    // After a read of whole blocks, send an empty final block (STX ETX LRC) before the EOT.
    void SendEmptyFinalBlock(bool on);

    serialkit::ReplyGate& Gate() { return gate_; }
    // Every frame received, in order.
    std::vector<Bytes> Requests() const;
    // Waits until `count` frames have been received and answered.
    bool WaitForRequests(std::size_t count) const;
    // Every transaction whose header was accepted, in order.
    std::vector<SimTransaction> Transactions() const;
    // Forgets the frames and transactions received so far (ScriptedPeer::ForgetRequests).
    void ForgetRequests();
    // Waits until `count` transactions have had their headers accepted.
    bool WaitForTransactions(std::size_t count) const;

    // The exclusive OR of the bytes.
    static std::uint8_t Lrc(const Bytes& bytes);

private:
    enum class State { Idle, Enquired, Reading, ReadDone, Writing };

    Bytes Answer(const Bytes& frame);
    Bytes OnEnquiry(const Bytes& frame);
    Bytes OnHeader(const Bytes& frame);
    Bytes OnReadAnswer(std::uint8_t answer);
    Bytes OnWriteBlock(const Bytes& frame);
    std::size_t WriteBlockSize(std::size_t block) const;
    Bytes NextReadBlock();
    std::optional<Fault> TakeFault(Stage stage);
    // Bytes of the transaction's memory, from its first reference on.
    std::uint8_t* Memory(SimSlave& slave);
    std::size_t FrameLength(const Bytes& frameSoFar) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<int, SimSlave> slaves_;                 // guarded by mutex_
    std::map<Stage, std::deque<Fault>> faults_;      // guarded by mutex_
    std::vector<SimTransaction> transactions_;       // guarded by mutex_
    bool emptyFinalBlock_ = false;                   // guarded by mutex_
    // The transaction (peer's thread and guarded by mutex_).
    State state_ = State::Idle;
    int slave_ = -1;
    SimTransaction current_{};
    std::size_t block_ = 0;          // the block being read or written
    Bytes written_;                  // the blocks of a write taken so far
    bool emptyBlockSent_ = false;
    std::atomic<std::size_t> expectedBlock_{0};  // data bytes of the write block expected next
    serialkit::ReplyGate gate_;
    std::unique_ptr<serialkit::ScriptedPeer> peer_;  // last: stops before the state above goes
};

}  // namespace hollend_test
