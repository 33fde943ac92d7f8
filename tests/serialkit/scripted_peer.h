#pragma once
// A scripted peer: a thread on one end of a line that collects the frames sent to it and answers them,
// from a table of request/reply rows or from a callback. Protocol tests build their controller
// simulators on it: the simulator owns a ScriptedPeer whose responder calls back into the simulator,
// declared after the simulator's own state so that the peer's thread stops before that state goes.
//
// Threads: the peer's thread reads, calls the responder (without any lock held) and writes; every public
// call is thread-safe.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/frame_assembler.h"

namespace serialkit {

class ScriptedPeer {
public:
    // The reply to a frame; empty for no reply.
    using Responder = std::function<Bytes(const Bytes& request)>;

    // Serves on fd (not owned; it must stay open until the peer is destroyed). Throws std::system_error.
    ScriptedPeer(int fd, FrameRule frames);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // A table row: a frame equal to `request` is answered with `reply`. The first matching row wins;
    // rows are consulted before the responder.
    void Answer(Bytes request, Bytes reply);
    // Answers frames that no row matches; without one they go unanswered.
    void SetResponder(Responder responder);

    std::vector<Bytes> Requests() const;  // every frame received, in order
    // Waits until `count` frames have been received and their replies (if any) written.
    bool WaitForRequests(std::size_t count, Milliseconds limit = kGenerous) const;
    // Forgets the frames received so far (Requests and the counts WaitForRequests waits for start again
    // empty), so a long run's record does not grow without end.
    void ForgetRequests();

private:
    void Run();
    void Serve(const Bytes& request);

    int fd_;
    FrameAssembler frames_;  // the peer's thread only
    StopSignal stop_;

    mutable std::mutex mutex_;
    mutable std::condition_variable served_;
    std::vector<std::pair<Bytes, Bytes>> table_;  // guarded by mutex_
    Responder responder_;                         // guarded by mutex_
    std::vector<Bytes> requests_;                 // guarded by mutex_
    std::size_t answered_ = 0;                    // guarded by mutex_

    std::thread thread_;  // last: started when everything above exists
};

}  // namespace serialkit
