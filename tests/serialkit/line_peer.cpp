/*
 * Turns the scripted peer's byte frames into text for Answer and its reply back into bytes. Answer
 * runs before the gate, so a held reply already reflects the simulator's state at the time of the
 * request.
 */
#include "tests/serialkit/line_peer.h"

#include <span>
#include <utility>

namespace serialkit {

LinePeer::LinePeer(int fd)
    : peer_(std::make_unique<ScriptedPeer>(
          fd, FrameRule{[](std::span<const std::uint8_t> f) { return !f.empty() && f.back() == '\r'; }})) {}

LinePeer::~LinePeer() { Stop(); }

void LinePeer::StartAnswering() {
    peer_->SetResponder([this](const Bytes& request) {
        const std::string reply = Answer(std::string(request.begin(), request.end()));
        gate_.Pass();
        return Bytes(reply.begin(), reply.end());
    });
}

void LinePeer::Stop() {
    // Opened before the peer goes: a reply held at the gate would keep its thread inside the
    // responder.
    gate_.Open();
    peer_.reset();
}

std::vector<std::string> LinePeer::Requests() const {
    std::vector<std::string> texts;
    // After Stop the record is gone with the peer.
    if (peer_ == nullptr) return texts;
    for (const Bytes& request : peer_->Requests()) texts.emplace_back(request.begin(), request.end());
    return texts;
}

void LinePeer::ForgetRequests() {
    if (peer_ != nullptr) peer_->ForgetRequests();
}

bool LinePeer::WaitForRequests(std::size_t count) const { return peer_ != nullptr && peer_->WaitForRequests(count); }

}  // namespace serialkit
