/*
 * Carries the Host Link transfers' text over the serial manager's port, passing on the manager's
 * statuses except where a read comes back short.
 */
#include "servers/serial/baskel/hostlink_serial_line.h"

#include "framework/base/status_codes.h"
#include "platform/win32/thread.h"

namespace qy::baskel {

DWORD SerialHostLinkLine::Send(std::string_view text) {
    return manager_.Write(reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
}

DWORD SerialHostLinkLine::Receive(std::span<char> buffer, std::size_t& got) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const DWORD result = manager_.Read(reinterpret_cast<BYTE*>(buffer.data()), &length);
    // A time-out keeps its partial count; other failures report nothing received.
    got = result == status::kSuccess || result == status::kTimeout ? std::min<std::size_t>(length, buffer.size()) : 0;
    // Success with 5 of 11 characters becomes got 5 and a time-out.
    if (result == status::kSuccess && got < buffer.size()) {
        return status::kTimeout;
    }
    return result;
}

void SerialHostLinkLine::Purge() { manager_.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }

void SerialHostLinkLine::Wait(DWORD milliseconds) { Sleep(milliseconds); }

}  // namespace qy::baskel
