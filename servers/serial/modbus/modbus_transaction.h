#pragma once
// One Modbus RTU transaction over an abstract line, and the retry rule of a slave device. The line is the
// only seam to a port: the device server puts its serial manager behind it, tests a scripted one.
//
// Threads: a transaction runs on the one thread that owns the line (the communication manager's worker);
// nothing here locks.
#include <cstdint>
#include <span>

#include "platform/win32/types.h"
#include "servers/serial/modbus/modbus_request.h"

namespace qy::modbus {

class ModbusLine {
public:
    virtual ~ModbusLine() = default;
    // Sends the whole frame: 0 or the port's status.
    virtual DWORD Send(std::span<const BYTE> frame) = 0;
    // Fills the whole buffer within the reply time-out: 0, 32828 when it did not fill in time, or the
    // port's status.
    virtual DWORD Receive(std::span<BYTE> buffer) = 0;
    // Discards whatever the line holds in both directions.
    virtual void Purge() = 0;
};

// Purges, sends, then reads and checks the reply; after any failure purges again, so that the rest of a
// bad reply cannot be taken for the head of the next. On success a read's data replaces readData. A read
// addressed to the broadcast slave fails at once with 32821 (no slave ever answers it) and sends nothing; a
// broadcast write succeeds once it is sent.
DWORD RunModbusTransaction(ModbusLine& line, const ModbusRequest& request, Bytes& readData);

// Consecutive failed transactions of one slave device. "Retry Count" failures in a row are reported with
// their own status; from then on every failure reports the device offline (32827) until a good reply.
// No request is ever sent twice. The worker of the device's line is its only user.
class ModbusFailureCounter {
public:
    void Succeeded() noexcept { failures_ = 0; }
    // The status to report for a failed transaction.
    DWORD Failed(DWORD status, std::int32_t retryCount) noexcept;
    DWORD Failures() const noexcept { return failures_; }

private:
    DWORD failures_ = 0;
};

}  // namespace qy::modbus
