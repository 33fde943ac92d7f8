/*
 * Collects incoming bytes into frames on its own thread and answers each frame from the table or,
 * failing a match, through the responder. Run reads and feeds the assembler, and Serve records the
 * frame, picks the reply and writes it. Public calls reach the table, the responder and the record
 * under mutex_, and WaitForRequests sleeps until Serve has counted enough frames.
 */
#include "tests/serialkit/scripted_peer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

namespace serialkit {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

ScriptedPeer::ScriptedPeer(int fd, FrameRule frames)
    : fd_(fd), frames_(std::move(frames)) {
    thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
    stop_.Raise();
    thread_.join();
}

void ScriptedPeer::Answer(Bytes request, Bytes reply) {
    std::lock_guard lock(mutex_);
    table_.emplace_back(std::move(request), std::move(reply));
}

void ScriptedPeer::SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<Bytes> ScriptedPeer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedPeer::ForgetRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    answered_ = 0;
}

bool ScriptedPeer::WaitForRequests(std::size_t count, Milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return served_.wait_for(lock, limit, [&] { return answered_ >= count; });
}

void ScriptedPeer::Run() {
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{stop_.fd(), POLLIN, 0}, pollfd{fd_, POLLIN, 0}};
        // The assembler's quiet deadline bounds the sleep, so a frame ended by silence is served
        // without waiting for another byte.
        if (::poll(fds.data(), fds.size(), PollTimeout(frames_.QuietDeadline())) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            std::array<std::uint8_t, 512> chunk{};
            const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
            // A read of zero bytes counts as the end of the line only when poll also reported a
            // hang-up or an error.
            const bool hungUp = n == 0 && (fds[1].revents & (POLLHUP | POLLERR));
            if (hungUp || (n < 0 && errno != EAGAIN && errno != EINTR)) return;  // the line is gone
            const auto when = Clock::now();
            for (ssize_t i = 0; i < n; ++i) {
                frames_.Add(chunk[static_cast<std::size_t>(i)], when);
                // A completion function may end a frame in the middle of a chunk.
                if (auto frame = frames_.Take(when)) Serve(*frame);
            }
        }
        if (auto frame = frames_.Take(Clock::now())) Serve(*frame);
    }
}

void ScriptedPeer::Serve(const Bytes& request) {
    Bytes reply;
    Responder responder;
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        // find_if stops at the first equal row, so a later row for the same request has no effect.
        const auto row = std::find_if(table_.begin(), table_.end(), [&](const auto& r) { return r.first == request; });
        if (row != table_.end()) {
            reply = row->second;
            found = true;
        } else {
            responder = responder_;
        }
    }
    // Called on a copy with the lock released, so the responder may itself call Answer or
    // SetResponder without deadlock.
    if (!found && responder) reply = responder(request);
    if (!reply.empty()) WriteAll(fd_, reply);
    {
        std::lock_guard lock(mutex_);
        // Raised only after WriteAll returns, so a frame can show in Requests before
        // WaitForRequests counts it.
        ++answered_;
    }
    served_.notify_all();
}

}  // namespace serialkit
