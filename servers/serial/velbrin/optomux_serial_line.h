#pragma once
// The serial manager's port as the Optomux transfers' line. Every receive is read-exactly: the manager
// reports a late or cut reply as the bytes it got, and a short one is a time-out here, so no check ever
// looks at characters that did not arrive. The deadline is the resource's time-out.
//
// Threads: the manager's worker only, like the manager's own transfers.
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/serial/velbrin/protocol/optomux_transaction.h"

namespace qy::velbrin {

class SerialOptoLine : public optomux::OptomuxLine {
public:
    explicit SerialOptoLine(CCommRS232Mgr& manager) : manager_(manager) {}

    DWORD Send(std::string_view frame) override;
    DWORD Receive(std::span<char> buffer) override;
    void Purge() override;

private:
    CCommRS232Mgr& manager_;
};

}  // namespace qy::velbrin
