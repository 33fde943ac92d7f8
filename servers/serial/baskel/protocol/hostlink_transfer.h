#pragma once
// Host Link transfers over an abstract line: the monitor-mode set-up, a read of one or more reply frames, a
// write of one or more command frames with its handshake, and the abort. The line is the only seam to a
// port: the device server puts its serial manager behind it, tests a scripted one.
//
// Every transfer begins with a purge, so that whatever a cut reply left behind cannot be taken for the next
// reply. A transfer ends in one of three ways: done; aborted (the line purged and an "XZ" sent, the caller
// marks its result bad and zeroes it, and after a time-out repeats the set-up before the next transfer);
// or cut (a reply stopped part-way: 32828 without an abort, the result marked bad all the same).
//
// Threads: everything runs on the one thread that owns the line (the communication manager's worker).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"
#include "servers/kit/byte_transport.h"
#include "servers/serial/baskel/protocol/hostlink_item.h"

namespace qy::hostlink {

// The line: the units' one byte transport.
using HostLinkLine = kit::ByteTransport;

enum class Ending { Done, Aborted, Cut };
struct Outcome {
    DWORD status = 0;
    Ending ending = Ending::Done;
};

// Purges the line, sends "XZ" to unit, waits 50 ms and hands status back as an abort.
Outcome Abort(HostLinkLine& line, int unit, DWORD status);

// The purge every transfer starts with, then (when setUp) the initialisation string, 500 ms, and the
// monitor-mode command "SC02" with its reply. A cut reply to it is aborted like every other failure here.
Outcome Prepare(HostLinkLine& line, int unit, bool setUp);

struct ReadRequest {
    int unit = 0;
    Area area = Area::DM;
    ItemKind kind = ItemKind::Word;
    std::string_view command;  // the item's read command
    std::size_t elements = 0;  // words for word and bit items, flags for flag items
    int bit = 0;               // a bit item keeps this bit of each word
    bool wholeWord = false;    // a bit item's words are kept whole (a batch's block)
};
// Sends the read command and takes its reply frames into out (request.elements values), asking for each
// next frame with a CR. Each first frame's head (7 characters) is read before the rest, so a refusal ends
// at once with its end code.
Outcome ReadTransfer(HostLinkLine& line, const ReadRequest& request, std::span<std::uint16_t> out);

// Sends frames in order, each but the last answered by a CR (or an early refusal), then takes the 11-
// character reply, which must echo unit and the first two characters of header.
Outcome WriteTransfer(HostLinkLine& line, int unit, std::string_view header, const std::vector<std::string>& frames);

}  // namespace qy::hostlink
