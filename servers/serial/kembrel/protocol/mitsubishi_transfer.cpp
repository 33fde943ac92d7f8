#include "servers/serial/kembrel/protocol/mitsubishi_transfer.h"

#include <array>
#include <cctype>

#include "servers/serial/kembrel/protocol/mitsubishi_frames.h"
#include "servers/serial/kembrel/protocol/mitsubishi_status.h"

namespace qy::mitsubishi {
namespace {

constexpr int kMostLeadingCharacters = 10;
constexpr std::size_t kPeerChars = 4;     // station and PC number
constexpr std::size_t kRefusalChars = 6;  // station, PC number, error code

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool FromPeer(std::string_view head, Peer peer) {
    return SameText(head.substr(0, 2), peer.station) && SameText(head.substr(2, 2), peer.pc);
}

// Reads single characters until one of first or second: 0 with found set, the port's status, or 32921
// after ten others.
DWORD AwaitLead(MitsubishiLine& line, char first, char second, char& found) {
    for (int i = 0; i < kMostLeadingCharacters; ++i) {
        char c = 0;
        if (const DWORD result = line.Receive(std::span<char>(&c, 1)); result != status::kSuccess) {
            return result;
        }
        if (c == first || c == second) {
            found = c;
            return status::kSuccess;
        }
    }
    return status::kNoise;
}

// The rest of a refusal is read so that the line is quiet afterwards; its code is not evaluated.
DWORD Refused(MitsubishiLine& line) {
    std::array<char, kRefusalChars> rest{};
    line.Receive(rest);
    return status::kRefused;
}

}  // namespace

DWORD ReadTransfer(MitsubishiLine& line, std::string_view request, std::string_view ack, Peer peer,
                   std::size_t dataChars, bool hexData, std::string& data) {
    data.clear();
    line.DiscardInput();
    if (const DWORD sent = line.Send(request); sent != status::kSuccess) {
        return sent;
    }
    char lead = 0;
    if (const DWORD found = AwaitLead(line, kStx, kNak, lead); found != status::kSuccess) {
        return found;
    }
    if (lead == kNak) {
        return Refused(line);
    }
    // station, PC, data, ETX, sum: a fresh buffer each time, so nothing of an earlier reply can stand in for
    // characters that never came.
    std::string reply(kPeerChars + dataChars + 3, '\0');
    if (const DWORD got = line.Receive(reply); got != status::kSuccess) {
        return got;
    }
    const std::string_view body = std::string_view(reply).substr(0, kPeerChars + dataChars + 1);
    if (!SameText(MitsubishiSumCheck(body), std::string_view(reply).substr(body.size()))) {
        return status::kChecksumInvalid;
    }
    if (body.back() != kEtx || !FromPeer(body, peer)) {
        return status::kTransmissionError;
    }
    const std::string_view chars = body.substr(kPeerChars, dataChars);
    if (hexData) {
        for (const char c : chars) {
            if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
                return status::kTransmissionError;
            }
        }
    }
    data.assign(chars);
    return line.Send(ack);
}

DWORD WriteTransfer(MitsubishiLine& line, std::string_view frame, Peer peer) {
    line.DiscardInput();
    if (const DWORD sent = line.Send(frame); sent != status::kSuccess) {
        return sent;
    }
    char lead = 0;
    if (const DWORD found = AwaitLead(line, kAck, kNak, lead); found != status::kSuccess) {
        return found;
    }
    if (lead == kNak) {
        return Refused(line);
    }
    std::array<char, kPeerChars> head{};
    if (const DWORD got = line.Receive(head); got != status::kSuccess) {
        return got;
    }
    return FromPeer(std::string_view(head.data(), head.size()), peer) ? status::kSuccess
                                                                       : status::kTransmissionError;
}

}  // namespace qy::mitsubishi
