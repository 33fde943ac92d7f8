#pragma once
// One Torwick transaction over an abstract line, and a device's retry rule. The line is the only seam to a
// port: the device server puts its serial manager behind it, tests a scripted one.
//
// Threads: a transaction runs on the one thread that owns the line (the communication manager's worker);
// nothing here locks.
#include <span>

#include "servers/serial/torwick/protocol/torwick_frame.h"

namespace qy::torwick {

class TorwickLine {
public:
    virtual ~TorwickLine() = default;
    // Sends the whole frame: 0 or the port's status. The reply's time-out runs from here.
    virtual DWORD Send(std::span<const BYTE> frame) = 0;
    // Fills the whole buffer before the reply's time-out: 0, 32828 when it did not fill in time, or the
    // port's status.
    virtual DWORD Receive(std::span<BYTE> buffer) = 0;
    // Discards whatever the line holds in both directions.
    virtual void Purge() = 0;
};

// Purges, sends the request and reads the reply through reader, exactly the bytes of one frame; returns
// the send's or receive's failure, else the reader's verdict for the slave. The caller purges after a
// failure (a reply refused early may still be arriving).
DWORD RunTorwickExchange(TorwickLine& line, std::span<const BYTE> request, ReplyReader& reader, BYTE slave);

// Failed transactions of a device since its last good reply. The retry count's worth of failures in a row
// are reported with their own status, every later one as the device being offline (32827), until a good
// reply. No request is ever sent twice. The worker of the device's line is its only user.
class FailureCounter {
public:
    void Succeeded() noexcept { failures_ = 0; }
    // The status to report for a failed transaction.
    DWORD Failed(DWORD status, DWORD retryCount) noexcept;

private:
    DWORD failures_ = 0;
};

}  // namespace qy::torwick
