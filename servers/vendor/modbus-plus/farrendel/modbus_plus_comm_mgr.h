#pragma once
// CModbusPlusCommMgr: one Modbus Plus host adapter, the communication resource of every device reached
// through it. It owns no port: each device holds its own path through the adapter. Its worker is the
// framework's loop, so every transfer of every device on the adapter runs on that one thread.
//
// Threads: built in the thread that loads the configuration; the adapter number never changes afterwards.
#include <string>

#include "framework/managers/comm_mgr.h"
#include "platform/win32/types.h"

namespace qy::farrendel {

inline constexpr const char* kServerName = "Modbus Plus";

class CModbusPlusCommMgr : public CCommMgr {
public:
    // Reads the adapter from the resource's row (type "Modbus Plus"): "Adapter Number=0" or 1. Throws 32830
    // for a row that cannot be read, a number that cannot be read and any other adapter.
    explicit CModbusPlusCommMgr(std::string resource);

    int Adapter() const noexcept { return adapter_; }

private:
    int adapter_ = 0;
};

}  // namespace qy::farrendel
