#pragma once
// The serial manager's port as the S5 procedures' line. Each receive waits for its bytes up to the port's
// wait time-out, which the device writes into the manager before each of its transfers; a receive that ends
// short of what it asked for is a time-out.
//
// Threads: the manager's worker only, like the manager's own transfers.
#include "framework/managers/comm_rs232_mgr.h"
#include "servers/serial/quarnel/protocol/s5_line.h"

namespace qy::quarnel {

class SerialS5Line : public s5::S5Line {
public:
    explicit SerialS5Line(CCommRS232Mgr& manager) : manager_(manager) {}

    DWORD Send(std::span<const std::uint8_t> bytes) override;
    DWORD Receive(std::span<std::uint8_t> buffer) override;
    void Purge() override;

private:
    CCommRS232Mgr& manager_;
};

}  // namespace qy::quarnel
