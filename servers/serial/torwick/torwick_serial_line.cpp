/*
 * Send fixes the deadline and each Receive gets only what is left of it, so a Receive belongs
 * after a Send.
 */
#include "servers/serial/torwick/torwick_serial_line.h"

#include "framework/base/status_codes.h"

namespace qy::torwick {

DWORD SerialTorwickLine::Send(std::span<const BYTE> frame) {
    manager_.SetTimeout(timeout_);
    const DWORD sent = manager_.Write(frame.data(), static_cast<DWORD>(frame.size()));
    // Taken after Write returns, so time spent in Write does not shorten the reply's share.
    deadline_ = CTimeStamp(CTimeStamp::Now().Count() + std::int64_t{timeout_} * TicksPerMillisecond());
    return sent;
}

DWORD SerialTorwickLine::Receive(std::span<BYTE> buffer) {
    const std::int64_t left = deadline_.Count() - CTimeStamp::Now().Count();
    if (left <= 0) {
        return status::kTimeout;
    }
    const std::int64_t perMs = TicksPerMillisecond();
    // Rounded up so that a remainder below one millisecond does not become 0: at 10000 ticks per
    // millisecond, 25001 ticks give 3.
    manager_.SetTimeout(static_cast<DWORD>((left + perMs - 1) / perMs));
    DWORD length = static_cast<DWORD>(buffer.size());
    const DWORD result = manager_.Read(buffer.data(), &length);
    if (result != status::kSuccess) {
        return result;
    }
    return length == buffer.size() ? status::kSuccess : status::kTimeout;
}

void SerialTorwickLine::Purge() {
    manager_.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

}  // namespace qy::torwick
