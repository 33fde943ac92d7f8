#pragma once
// The serial manager's port as the DirectNET transactions' line (later revision: synchronous reads that
// report a short reply as a time-out).
//
// Threads: the manager's worker only, like the manager's own transfers.
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/serial/hollend/protocol/directnet_transfer.h"

namespace qy::hollend {

class SerialDirectNetLine : public dnet::DirectNetLine {
public:
    explicit SerialDirectNetLine(CCommRS232Mgr& manager) : manager_(manager) {}

    DWORD Send(std::span<const BYTE> bytes) override;
    DWORD Receive(std::span<BYTE> buffer) override;
    void Purge() override;

private:
    CCommRS232Mgr& manager_;
};

}  // namespace qy::hollend
