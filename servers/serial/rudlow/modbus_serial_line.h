#pragma once
// The serial manager's port as the Modbus transaction's line. A read that ends short is a time-out: the
// manager reports a late or cut reply as the bytes it got, and the transaction needs them all.
//
// Threads: the manager's worker only, like the manager's own transfers.
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/serial/modbus/modbus_transaction.h"

namespace qy::rudlow {

class SerialModbusLine : public modbus::ModbusLine {
public:
    explicit SerialModbusLine(CCommRS232Mgr& manager) : manager_(manager) {}

    DWORD Send(std::span<const BYTE> frame) override;
    DWORD Receive(std::span<BYTE> buffer) override;
    void Purge() override;

private:
    CCommRS232Mgr& manager_;
};

}  // namespace qy::rudlow
