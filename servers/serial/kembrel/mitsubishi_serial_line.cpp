/*
 * Carries a transfer's characters over the serial manager's port and reports each result as a
 * status code.
 */
#include "servers/serial/kembrel/mitsubishi_serial_line.h"

#include "framework/base/status_codes.h"

namespace qy::kembrel {

DWORD SerialMitsubishiLine::Send(std::string_view text) {
    return manager_.Write(reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
}

DWORD SerialMitsubishiLine::Receive(std::span<char> buffer) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const DWORD result = manager_.Read(reinterpret_cast<BYTE*>(buffer.data()), &length);
    if (result != status::kSuccess) {
        return result;
    }
    // Read can succeed with too few characters: 3 of 5 asked gives kTimeout here.
    return length == buffer.size() ? status::kSuccess : status::kTimeout;
}

// Clears the receive side only, leaving output still being sent alone.
void SerialMitsubishiLine::DiscardInput() { manager_.Purge(PURGE_RXABORT | PURGE_RXCLEAR); }

void SerialMitsubishiLine::Purge() {
    manager_.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

}  // namespace qy::kembrel
