#include "servers/serial/baskel/protocol/hostlink_transfer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "servers/serial/baskel/protocol/hostlink_frames.h"
#include "servers/serial/baskel/protocol/hostlink_status.h"

namespace qy::hostlink {
namespace {

constexpr DWORD kTimeout = 32828;
constexpr DWORD kIoFailed = 32823;
constexpr DWORD kAbortSettle = 50;
constexpr DWORD kInitialisationSettle = 500;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The end code of a reply head: 0 for "00", else its status (a code that is no hex number is unknown).
DWORD EndCode(std::string_view head) {
    const int high = HexDigit(head[5]);
    const int low = HexDigit(head[6]);
    if (high < 0 || low < 0) return status::kEndCodeUnknown;
    const unsigned code = static_cast<unsigned>(high * 16 + low);
    return code == 0 ? 0 : EndCodeStatus(code);
}

// A reply head that does not echo the unit and the command's header: "IC" is the controller's refusal of the
// command, anything else a reply that is not ours.
DWORD HeadMismatch(std::string_view head, int unit, std::string_view header) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", unit);
    if (head.substr(3, 2) == "IC") return status::kNotRecognized;
    if (head[0] != '@' || head.substr(1, 2) != digits || head.substr(3, 2) != header.substr(0, 2)) {
        return status::kWrongByteCount;
    }
    return 0;
}

// One receive of exactly n characters into text (appended): Done, or the failure as the caller must end.
struct Received {
    bool complete;
    Outcome failure;
};
Received ReceiveExactly(HostLinkLine& line, int unit, std::size_t n, std::string& text) {
    std::string buffer(n, '\0');
    std::size_t got = 0;
    const DWORD result = line.Receive(buffer, got);
    got = std::min(got, n);
    text.append(buffer, 0, got);
    if (result == 0 && got == n) return {true, {}};
    if ((result == 0 || result == kTimeout) && got > 0) return {false, Outcome{kTimeout, Ending::Cut}};
    return {false, Abort(line, unit, result == 0 ? kTimeout : result)};
}

// Reads the rest of a refused frame (FCS and "*\r") so the refusal is judged whole, then aborts with the
// end code, or with 32899 when the refusal arrived damaged.
Outcome Refused(HostLinkLine& line, int unit, std::string& head, DWORD endCode) {
    const Received rest = ReceiveExactly(line, unit, 4, head);
    if (rest.complete && !CheckFcs(head, kReplyHead)) return Abort(line, unit, status::kFcsError);
    return Abort(line, unit, endCode);
}

// The 11-character answer of a mode change or a write.
Outcome ShortReply(HostLinkLine& line, int unit, std::string_view header) {
    std::string reply;
    const Received received = ReceiveExactly(line, unit, kShortReply, reply);
    if (!received.complete) {
        if (received.failure.ending == Ending::Cut) {
            // Too short to be a reply: the controller's refusal when it says "IC", else no reply of ours.
            const bool refused = reply.size() >= 5 && reply.substr(3, 2) == "IC";
            return Abort(line, unit, refused ? status::kNotRecognized : status::kWrongByteCount);
        }
        return received.failure;
    }
    if (!CheckFcs(reply, kReplyHead)) return Abort(line, unit, status::kFcsError);
    if (const DWORD mismatch = HeadMismatch(reply, unit, header); mismatch != 0) return Abort(line, unit, mismatch);
    if (const DWORD code = EndCode(reply); code != 0) return Abort(line, unit, code);
    return {};
}

}  // namespace

Outcome Abort(HostLinkLine& line, int unit, DWORD status) {
    line.Purge();
    line.Send(AbortCommand(unit));  // the result is not looked at: the abort already reports a failure
    line.Wait(kAbortSettle);
    return {status, Ending::Aborted};
}

Outcome Prepare(HostLinkLine& line, int unit, bool setUp) {
    line.Purge();
    if (!setUp) return {};
    if (const DWORD sent = line.Send(InitializationString()); sent != 0) return Abort(line, unit, sent);
    line.Wait(kInitialisationSettle);
    if (const DWORD sent = line.Send(MonitorCommand(unit)); sent != 0) return Abort(line, unit, sent);
    const Outcome reply = ShortReply(line, unit, "SC");
    // A cut answer leaves the controller's mode unknown: the set-up is aborted and repeated next time.
    return reply.ending == Ending::Cut ? Abort(line, unit, reply.status) : reply;
}

Outcome ReadTransfer(HostLinkLine& line, const ReadRequest& request, std::span<std::uint16_t> out) {
    const int unit = request.unit;
    if (const DWORD sent = line.Send(request.command); sent != 0) return Abort(line, unit, sent);
    const std::size_t per = CharsPerElement(request.kind);
    const std::size_t elements = std::min(request.elements, out.size());
    const std::vector<ReplyFrame> frames = ReplyFrames(request.kind, request.elements * per);
    std::string pending;  // characters of an element split across two frames
    std::size_t stored = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const ReplyFrame& layout = frames[i];
        std::string frame;
        std::size_t headLength = 0;
        if (i == 0) {
            headLength = kReplyHead;
            if (const Received head = ReceiveExactly(line, unit, kReplyHead, frame); !head.complete) {
                return head.failure;
            }
            if (const DWORD mismatch = HeadMismatch(frame, unit, InfoOf(request.area).readHeader); mismatch != 0) {
                return Abort(line, unit, mismatch);
            }
            if (const DWORD code = EndCode(frame); code != 0) return Refused(line, unit, frame, code);
        }
        if (const Received rest = ReceiveExactly(line, unit, layout.size - headLength, frame); !rest.complete) {
            return rest.failure;
        }
        const std::size_t checked = layout.size - (layout.last ? 4 : 3);
        if (!CheckFcs(frame, checked)) return Abort(line, unit, status::kFcsError);
        if (!layout.last) {
            if (const DWORD sent = line.Send("\r"); sent != 0) return Abort(line, unit, sent);
        }
        pending += frame.substr(layout.dataOffset, layout.dataLength);
        std::size_t at = 0;
        for (; at + per <= pending.size() && stored < elements; at += per) {
            std::uint16_t value = 0;
            if (!DecodeElement(request.area, request.kind, std::string_view(pending).substr(at, per), value)) {
                return Abort(line, unit, status::kWrongByteCount);
            }
            if (request.kind == ItemKind::Bit && !request.wholeWord) {
                value = static_cast<std::uint16_t>(value & (1u << request.bit));
            }
            out[stored++] = value;
        }
        pending.erase(0, at);
    }
    return {};
}

Outcome WriteTransfer(HostLinkLine& line, int unit, std::string_view header, const std::vector<std::string>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (const DWORD sent = line.Send(frames[i]); sent != 0) return Abort(line, unit, sent);
        if (i + 1 == frames.size()) break;
        std::string answer;
        if (const Received first = ReceiveExactly(line, unit, 1, answer); !first.complete) return first.failure;
        if (answer[0] == '\r') continue;
        if (answer[0] != '@') return Abort(line, unit, kIoFailed);
        // An early reply instead of the go-ahead: a refusal. "00" there is no success either (the write did
        // not finish), so it, like any code without a text, is the unit's unknown end code.
        if (const Received head = ReceiveExactly(line, unit, kReplyHead - 1, answer); !head.complete) {
            return head.failure.ending == Ending::Cut ? Abort(line, unit, kTimeout) : head.failure;
        }
        if (answer.substr(3, 2) == "IC") return Abort(line, unit, status::kNotRecognized);
        const DWORD code = EndCode(answer);
        return Abort(line, unit, code == 0 ? status::kEndCodeUnknown : code);
    }
    return ShortReply(line, unit, header);
}

}  // namespace qy::hostlink
