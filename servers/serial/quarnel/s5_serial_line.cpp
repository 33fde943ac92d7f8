/*
 * Adapts the port manager's write, read and purge calls to the line interface the procedures use,
 * passing the manager's error codes on unchanged.
 */
#include "servers/serial/quarnel/s5_serial_line.h"

#include "framework/base/status_codes.h"

namespace qy::quarnel {

DWORD SerialS5Line::Send(std::span<const std::uint8_t> bytes) {
    return manager_.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
}

DWORD SerialS5Line::Receive(std::span<std::uint8_t> buffer) {
    // Goes in as the number of bytes wanted and comes back as the number received.
    DWORD length = static_cast<DWORD>(buffer.size());
    const DWORD result = manager_.Read(buffer.data(), &length);
    if (result != status::kSuccess) {
        return result;
    }
    return length == buffer.size() ? status::kSuccess : status::kTimeout;
}

void SerialS5Line::Purge() { manager_.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }

}  // namespace qy::quarnel
