#pragma once
// The serial manager's port as a Mitsubishi transfer's line. Each line puts the device's saved time-out
// back into the manager when it is made, and every read waits at most that long; a read that ends short of
// what was asked is a time-out.
//
// Threads: the manager's worker only, like the manager's own transfers.
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/serial/kembrel/protocol/mitsubishi_transfer.h"

namespace qy::kembrel {

class SerialMitsubishiLine : public mitsubishi::MitsubishiLine {
public:
    // timeout: the device's saved port time-out in milliseconds.
    SerialMitsubishiLine(CCommRS232Mgr& manager, DWORD timeout) : manager_(manager) { manager_.SetTimeout(timeout); }

    DWORD Send(std::string_view text) override;
    DWORD Receive(std::span<char> buffer) override;
    void DiscardInput() override;
    void Purge() override;

private:
    CCommRS232Mgr& manager_;
};

}  // namespace qy::kembrel
