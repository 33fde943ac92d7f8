#pragma once
// An S5 controller for the tests, on the serial kit's scripted peer. It is written from the procedures'
// descriptions alone and shares no code with the server's telegram code, so a fault in one cannot hide in
// the other. It speaks one procedure, chosen when it is made:
//   - 3964 and 3964(R): it answers STX with DLE, takes a fetch ('E') or send ('A') telegram up to DLE ETX
//     (and, under 3964(R), checks the block check character: a bad one gets NAK), acknowledges with DLE and
//     opens its reply with STX; on the server's DLE it sends the reply telegram, doubled, with its block
//     check under 3964(R). Fetches and sends reach area images: data blocks D and X by block and word,
//     the word areas Z, T, S, B by word, the byte areas E, A, M, P by byte. A request it refuses (another
//     command, an unknown area, beyond an image) or any request while an error is armed gets the reply
//     header 00 00 00 with its error number.
//   - AS511: it keeps a 64K memory and a directory of data blocks (start address and data words, answered
//     with the five header words included in the length), and answers the read-memory, write-memory and
//     block-address dialogues step by step; a block that is not in the directory gets 14 10 03.
// Anything out of place ends the dialogue silently; the server's time-out takes it from there.
//
// Threads: the peer's thread serves (and alone touches the dialogue state); every public call is
// thread-safe.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/frame_assembler.h"
#include "tests/serialkit/reply_gate.h"
#include "tests/serialkit/scripted_peer.h"

namespace quarnel_test {

using Bytes = std::vector<std::uint8_t>;

enum class Procedure { k3964, k3964R, kAS511 };

class S5Simulator {
public:
    S5Simulator(int fd, Procedure procedure);

    // 3964 images. Byte areas count in bytes, word areas (and data blocks) in words of two bytes, high first.
    void Store(char area, std::size_t address, const Bytes& bytes);
    Bytes Load(char area, std::size_t address, std::size_t count) const;
    void StoreBlock(char area, std::uint8_t block, std::size_t word, const Bytes& bytes);
    Bytes LoadBlock(char area, std::uint8_t block, std::size_t word, std::size_t count) const;
    // The next `times` telegrams are answered with this error number.
    void ArmError(std::uint8_t number, std::size_t times = 1);
    // While set, a fetch's reply never closes: more than 2048 bytes and no DLE ETX.
    void SetEndlessReply(bool endless);

    // AS511.
    void DefineBlock(std::uint8_t block, std::uint16_t address, std::uint16_t words);
    void StoreMemory(std::size_t address, const Bytes& bytes);
    Bytes LoadMemory(std::size_t address, std::size_t count) const;

    // While set, nothing is answered.
    void SetSilent(bool silent);
    // Requests received whole: telegrams, and the parameter frames of AS511 dialogues. Each is counted
    // before it is answered, so a transfer the server has finished is always counted.
    std::size_t Requests() const;
    // Every frame received, as it arrived.
    std::vector<Bytes> Frames() const { return peer_.Requests(); }
    // Forgets the frames received so far (ScriptedPeer::ForgetRequests); the count of requests stays.
    void ForgetFrames() { peer_.ForgetRequests(); }
    // Telegrams and AS511 parameter frames pass it before they are answered.
    serialkit::ReplyGate& Gate() { return gate_; }

private:
    // 3964: Idle -STX-> Telegram -telegram-> ReplyGo -DLE-> FinalAck -DLE-> Idle. AS511: Idle -STX-> Function
    // -function-> OpenAck -DLE ACK-> Parameters -parameters-> AnswerAck (read, look-up) or CloseEnd (write);
    // AnswerAck -DLE ACK-> CloseStx -DLE ACK-> CloseEnd -DLE ACK-> EndAck -DLE ACK-> Idle. A lone STX starts
    // over from any state.
    enum class State {
        Idle,
        Telegram,
        ReplyGo,
        FinalAck,
        Function,
        OpenAck,
        Parameters,
        AnswerAck,
        CloseStx,
        CloseEnd,
        EndAck
    };

    bool Complete(std::span<const std::uint8_t> frame) const;  // the peer's thread
    Bytes Serve(const Bytes& frame);                           // the peer's thread
    Bytes Serve3964(const Bytes& frame);
    Bytes ServeAS511(const Bytes& frame);
    Bytes AnswerTelegram(const Bytes& text);                                   // under mutex_
    Bytes AnswerParameters(const Bytes& frame);                                // under mutex_
    Bytes* Image(std::uint8_t letter, std::uint8_t block, std::size_t& unit);  // under mutex_

    const Procedure procedure_;
    State state_ = State::Idle;  // the peer's thread only
    std::uint8_t function_ = 0;  // the peer's thread only
    Bytes pending_;              // the answer the next acknowledgement releases; the peer's thread only

    mutable std::mutex mutex_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> images_;              // guarded by mutex_
    std::vector<std::uint8_t> errors_;                                           // guarded by mutex_
    bool endless_ = false;                                                       // guarded by mutex_
    Bytes memory_;                                                               // guarded by mutex_
    std::map<std::uint8_t, std::pair<std::uint16_t, std::uint16_t>> directory_;  // guarded by mutex_
    bool silent_ = false;                                                        // guarded by mutex_
    std::size_t requests_ = 0;                                                   // guarded by mutex_
    serialkit::ReplyGate gate_;
    serialkit::ScriptedPeer peer_;  // last: its thread stops before the state above goes
};

}  // namespace quarnel_test
