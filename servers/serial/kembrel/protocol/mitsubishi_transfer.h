#pragma once
// One Mitsubishi read or write over an abstract line, and a device's count of failures in a row. The line
// is the only seam to a port: the device server puts its serial manager behind it, tests a scripted one.
//
// Each transfer discards the line's input, sends its request once (nothing is retransmitted) and reads the answer a
// character at a time until its first character: at most 10 characters, noise skipped. A read reply is
// taken whole into a buffer of its own, exactly as long as the item's reply, and accepted only when it
// arrived whole, its ETX stands where its length puts it, its sum check holds, it names the station and PC
// number the request named and its data are digits; only then is it acknowledged. A write is done when
// the ACK names that station and PC number. The caller purges after a failure.
//
// Threads: a transfer runs on the one thread that owns the line (the communication manager's worker);
// nothing here locks.
#include <span>
#include <string>
#include <string_view>

#include "platform/win32/types.h"
#include "servers/kit/byte_transport.h"
#include "servers/kit/failure_count.h"

namespace qy::mitsubishi {

// The line: the units' one byte transport.
using MitsubishiLine = kit::ByteTransport;

// Who the answers must come from: the request's station and PC characters.
struct Peer {
    std::string_view station;
    std::string_view pc;
};

// Sends request and takes the reply's dataChars data characters into data; then sends ack. 0, or: the
// port's status (32828 for a time-out, a reply cut short included), 32921 for noise, 32919 for a NAK,
// 32916 for a bad sum check, 32920 for a reply that is malformed or from another station, or whose data
// are not all digits (hexData: word values).
DWORD ReadTransfer(MitsubishiLine& line, std::string_view request, std::string_view ack, Peer peer,
                   std::size_t dataChars, bool hexData, std::string& data);

// Sends frame and takes the answer: 0 for an ACK from peer, else as ReadTransfer.
DWORD WriteTransfer(MitsubishiLine& line, std::string_view frame, Peer peer);

// A device's failed transfers since its last good one. The first five failures in a row are reported with
// their own status, every later one as the device being offline (32827), until a good transfer.
class FailureCount : public kit::FailureCount {
public:
    static constexpr DWORD kLimit = 5;
    void Clear() noexcept { Succeeded(); }
    DWORD Failed(DWORD status) noexcept { return kit::FailureCount::Failed(status, kLimit); }
};

}  // namespace qy::mitsubishi
