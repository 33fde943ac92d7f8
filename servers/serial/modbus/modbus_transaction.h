#pragma once
// One Modbus RTU transaction over an abstract line, and the retry rule of a slave device. The line is the
// only seam to a port: the device server puts its serial manager behind it, tests a scripted one.
//
// Threads: a transaction runs on the one thread that owns the line (the communication manager's worker);
// nothing here locks.
#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/win32/types.h"
#include "servers/kit/byte_transport.h"
#include "servers/kit/failure_count.h"
#include "servers/serial/modbus/modbus_request.h"

namespace qy::modbus {

// The line: the units' one byte transport.
using ModbusLine = kit::ByteTransport;

// Purges, sends, then reads and checks the reply; after any failure purges again, so that the rest of a
// bad reply cannot be taken for the head of the next. On success a read's data replaces readData. A read
// addressed to the broadcast slave fails at once with 32821 (no slave ever answers it) and sends nothing; a
// broadcast write succeeds once it is sent.
DWORD RunModbusTransaction(ModbusLine& line, const ModbusRequest& request, Bytes& readData);

// Consecutive failed transactions of one slave device. "Retry Count" failures in a row are reported with
// their own status; from then on every failure reports the device offline (32827) until a good reply.
// No request is ever sent twice. The worker of the device's line is its only user.
class ModbusFailureCounter : public kit::FailureCount {
public:
    // The status to report for a failed transaction; a retry count below 1 reports every failure offline.
    DWORD Failed(DWORD status, std::int32_t retryCount) noexcept {
        return FailureCount::Failed(status, static_cast<DWORD>(std::max(retryCount, 0)));
    }
};

}  // namespace qy::modbus
