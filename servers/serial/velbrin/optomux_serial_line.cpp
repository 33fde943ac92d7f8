/*
 * Adapts the serial manager's port to the line interface of the Optomux transfers, passing frames
 * through as raw bytes and turning a successful but incomplete read into a time-out.
 */
#include "servers/serial/velbrin/optomux_serial_line.h"

#include "framework/base/status_codes.h"

namespace qy::velbrin {

DWORD SerialOptoLine::Send(std::string_view frame) {
    return manager_.Write(reinterpret_cast<const BYTE*>(frame.data()), static_cast<DWORD>(frame.size()));
}

DWORD SerialOptoLine::Receive(std::span<char> buffer) {
    // Goes in as the wanted byte count and comes back as the count received.
    DWORD length = static_cast<DWORD>(buffer.size());
    const DWORD result = manager_.Read(reinterpret_cast<BYTE*>(buffer.data()), &length);
    if (result != status::kSuccess) {
        return result;
    }
    return length == buffer.size() ? status::kSuccess : status::kTimeout;
}

void SerialOptoLine::Purge() { manager_.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }

}  // namespace qy::velbrin
