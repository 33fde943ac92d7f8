#pragma once
// The serial manager's port as the Host Link transfers' line (later revision: synchronous reads that report
// how many characters arrived before the resource's time-out).
//
// Threads: the manager's worker only, like the manager's own transfers.
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/serial/baskel/protocol/hostlink_transfer.h"

namespace qy::baskel {

class SerialHostLinkLine : public hostlink::HostLinkLine {
public:
    explicit SerialHostLinkLine(CCommRS232Mgr& manager) : manager_(manager) {}

    DWORD Send(std::string_view text) override;
    DWORD Receive(std::span<char> buffer, std::size_t& got) override;
    void Purge() override;
    void Wait(DWORD milliseconds) override;

private:
    CCommRS232Mgr& manager_;
};

}  // namespace qy::baskel
