/*
 * Adapts the serial manager's transfers to the line interface that a Modbus transaction drives,
 * handing the manager's failure statuses on unchanged.
 */
#include "servers/serial/rudlow/modbus_serial_line.h"

#include "framework/base/status_codes.h"

namespace qy::rudlow {

DWORD SerialModbusLine::Send(std::span<const BYTE> frame) {
    return manager_.Write(frame.data(), static_cast<DWORD>(frame.size()));
}

DWORD SerialModbusLine::Receive(std::span<BYTE> buffer) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const DWORD result = manager_.Read(buffer.data(), &length);
    if (result != status::kSuccess) {
        return result;
    }
    // A read can succeed yet end short: 5 bytes for a buffer of 8 becomes kTimeout.
    return length == buffer.size() ? status::kSuccess : status::kTimeout;
}

void SerialModbusLine::Purge() {
    manager_.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

}  // namespace qy::rudlow
