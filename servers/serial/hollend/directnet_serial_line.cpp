/*
 * Adapts the serial manager's Write, Read and Purge to the line interface of the DirectNET
 * transactions, passing its status on except after a short read.
 */
#include "servers/serial/hollend/directnet_serial_line.h"

#include "framework/base/status_codes.h"

namespace qy::hollend {

DWORD SerialDirectNetLine::Send(std::span<const BYTE> bytes) {
    return manager_.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
}

DWORD SerialDirectNetLine::Receive(std::span<BYTE> buffer) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const DWORD result = manager_.Read(buffer.data(), &length);
    // Read reports the received count through length, so success alone does not prove a full
    // buffer.
    if (result == status::kSuccess && length < buffer.size()) {
        return status::kTimeout;
    }
    return result;
}

// Ends pending transfers and empties both driver buffers.
void SerialDirectNetLine::Purge() { manager_.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }

}  // namespace qy::hollend
