#pragma once
// The serial manager's port as a Torwick transaction's line. The reply's time-out is one deadline for the
// whole reply, from the moment the request has been handed to the port: a reply read in several pieces
// (stuffed bytes make its length known only as it arrives) never gets more time than one read would.
// A read that ends short of what was asked is a time-out.
//
// Threads: the manager's worker only, like the manager's own transfers.
#include "framework/managers/comm_rs232_mgr.h"
#include "framework/base/time_base.h"
#include "servers/serial/torwick/protocol/torwick_transaction.h"

namespace qy::torwick {

class SerialTorwickLine : public TorwickLine {
public:
    // timeout: the device's reply time-out in milliseconds.
    SerialTorwickLine(CCommRS232Mgr& manager, DWORD timeout) : manager_(manager), timeout_(timeout) {}

    DWORD Send(std::span<const BYTE> frame) override;
    DWORD Receive(std::span<BYTE> buffer) override;
    void Purge() override;

private:
    CCommRS232Mgr& manager_;
    DWORD timeout_;
    CTimeStamp deadline_;
};

}  // namespace qy::torwick
