#pragma once
// The test line of every unit's wire-code tests: a ByteTransport whose peer is a script, recording what the
// wire code did to it.
//
// The peer's bytes come one of two ways: an answer per request (Answering: each send puts the next answer on
// the input, as a controller that answers each frame it is sent), or all at once from the start (Holding: a
// dialogue whose peer speaks first or in several steps). A receive takes what the input holds; when that is
// short of the buffer it takes it all and reports the time-out a real line would. A purge or a discard
// forgets the input, as a port's does.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "servers/kit/byte_transport.h"

namespace qy::kit::test {

class ScriptedTransport final : public ByteTransport {
public:
    using Bytes = std::vector<BYTE>;

    // Answering: each send puts the next answer on the input.
    // (Byte answers come as a braced list or a vector; a braced list of texts goes to the text form.)
    ScriptedTransport(std::initializer_list<Bytes> answers) : answers_(answers.begin(), answers.end()) {}
    template <class Answers>
        requires std::same_as<Answers, std::vector<Bytes>>
    explicit ScriptedTransport(const Answers& answers) : answers_(answers.begin(), answers.end()) {}
    explicit ScriptedTransport(const std::vector<std::string>& answers) {
        for (const std::string& answer : answers) {
            answers_.emplace_back(answer.begin(), answer.end());
        }
    }
    // Holding: the whole input waits from the start.
    static ScriptedTransport Holding(const Bytes& input) {
        ScriptedTransport line(std::vector<Bytes>{});
        line.input_.assign(input.begin(), input.end());
        return line;
    }

    // Every send answers with this status (the bytes are recorded all the same).
    void FailSends(DWORD status) { sendStatus_ = status; }

    using ByteTransport::Receive;
    using ByteTransport::Send;

    DWORD Send(std::span<const BYTE> bytes) override {
        calls_ += "send ";
        frames_.emplace_back(bytes.begin(), bytes.end());
        texts_.emplace_back(bytes.begin(), bytes.end());
        wire_.insert(wire_.end(), bytes.begin(), bytes.end());
        events_.emplace_back(bytes.begin(), bytes.end());
        sentAfterPurge_ += purges_ > 0 ? 1 : 0;
        if (!answers_.empty()) {
            input_.insert(input_.end(), answers_.front().begin(), answers_.front().end());
            answers_.pop_front();
        }
        return sendStatus_;
    }
    DWORD Receive(std::span<BYTE> buffer, std::size_t& got) override {
        calls_ += "receive ";
        got = std::min(buffer.size(), input_.size());
        std::copy_n(input_.begin(), got, buffer.begin());
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < buffer.size()) {
            ++timeouts_;
            return kTransportTimeout;
        }
        return 0;
    }
    void DiscardInput() override {
        calls_ += "discard ";
        input_.clear();
        ++discards_;
    }
    void Purge() override {
        calls_ += "purge ";
        events_.emplace_back("purge");
        input_.clear();
        ++purges_;
    }
    void Wait(DWORD milliseconds) override { waited_ += milliseconds; }

    // What was sent: each frame as it was handed over, as text, or all of it as one byte string.
    const std::vector<Bytes>& Frames() const { return frames_; }
    const std::vector<std::string>& Texts() const { return texts_; }
    const Bytes& Wire() const { return wire_; }
    // The frames sent (as text) and the purges ("purge"), in order; ClearEvents starts it afresh.
    const std::vector<std::string>& Events() const { return events_; }
    void ClearEvents() { events_.clear(); }
    // Every call in order, one word each: "purge send receive ...".
    const std::string& Calls() const { return calls_; }

    int Purges() const { return purges_; }
    int Discards() const { return discards_; }
    int Timeouts() const { return timeouts_; }
    // Sends after the first purge.
    int SentAfterPurge() const { return sentAfterPurge_; }
    DWORD Waited() const { return waited_; }
    // Input not read yet.
    std::size_t Left() const { return input_.size(); }

private:
    std::deque<Bytes> answers_;
    std::deque<BYTE> input_;
    std::vector<Bytes> frames_;
    std::vector<std::string> texts_;
    Bytes wire_;
    std::vector<std::string> events_;
    std::string calls_;
    DWORD sendStatus_ = 0;
    int purges_ = 0;
    int discards_ = 0;
    int timeouts_ = 0;
    int sentAfterPurge_ = 0;
    DWORD waited_ = 0;
};

}  // namespace qy::kit::test
