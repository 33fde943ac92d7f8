#pragma once
// The devices of the Applicom server. A local device (CLocalDevice) stands for the database of the board its
// resource names; its items are the board's own addresses.
//
// Threads: built in the loading thread; nothing changes afterwards.
#include "framework/objects/device.h"

namespace qy {
struct DeviceRow;
}

namespace qy::sarnet {

class CLocalDevice : public CDevice {
public:
    // From a Devices row whose settings name mode 0. Throws the manager's status (NewApplicomCommMgr), or
    // 32911 when the resource is not a local one.
    explicit CLocalDevice(const DeviceRow& row);

protected:
    ~CLocalDevice() override;
};

// The NewDevice hook: the device of the mode the row's settings ("Mode=..;Syntax=..") name. A row whose
// settings are empty or unreadable, or name another mode than 0 or 1, gets no device and 32911, which its
// name then answers to every point made on it (the load goes on).
DWORD NewApplicomDevice(const DeviceRow& row, CDevice*& out);

}  // namespace qy::sarnet
