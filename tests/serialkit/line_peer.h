#pragma once
// LinePeer: the base of a simulated controller that speaks text frames ending with a carriage return, on
// the scripted peer: it collects the requests, holds each reply at the reply gate when a test asks, and
// hands every request to the derived simulator's Answer.
//
// Lifetime: the peer listens from construction, but answers only once the derived constructor has called
// StartAnswering (before that, frames are recorded and go unanswered); the derived destructor calls Stop
// first, so no request reaches Answer while the derived state is going.
//
// Threads: Answer runs on the peer's thread, with no lock of the peer held; every public call is
// thread-safe.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tests/serialkit/reply_gate.h"
#include "tests/serialkit/scripted_peer.h"

namespace serialkit {

class LinePeer {
public:
    LinePeer(const LinePeer&) = delete;
    LinePeer& operator=(const LinePeer&) = delete;

    ReplyGate& Gate() { return gate_; }
    // Every request received, as text, in order; and a wait for their number (replies written).
    std::vector<std::string> Requests() const;
    bool WaitForRequests(std::size_t count) const;
    // ScriptedPeer::ForgetRequests.
    void ForgetRequests();

protected:
    // Listens on fd (not owned; it must stay open until Stop).
    explicit LinePeer(int fd);
    virtual ~LinePeer();

    // The last call of the derived constructor: requests are answered from now on.
    void StartAnswering();
    // The first call of the derived destructor: opens the gate and ends the peer's thread.
    void Stop();

    // The reply to one request, "" for none.
    virtual std::string Answer(const std::string& request) = 0;

private:
    ReplyGate gate_;
    std::unique_ptr<ScriptedPeer> peer_;
};

}  // namespace serialkit
