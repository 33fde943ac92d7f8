#pragma once
// CTestDevice: a simulated controller with two memories of 256 32-bit cells, INT32 and FLOAT32, all 0 when
// the device is created and lost when it is destroyed. The cells hold raw words: the FLOAT32 memory holds
// single-precision bit patterns when it is written through VT_R4 items. A cell number n names cell n & 0xFF.
//
// Threads: the cells are touched only by the worker of the device's communication resource (a device is
// bound to one resource), so they need no lock.
#include <array>
#include <string>

#include "framework/objects/device.h"
#include "framework/configload/config_load.h"

namespace qy::yarrock {

class CTestDevice : public CDevice {
public:
    static constexpr std::size_t kCells = 256;

    // From a Devices row: the resource's manager is found or made through the NewCommMgr hook (an empty
    // resource name throws 32800; the hook's failure is thrown).
    explicit CTestDevice(const DeviceRow& row);
    // From the current row of a Devices recordset, read as above; the recordset does not move.
    explicit CTestDevice(CdbRecordset& row);

    // Each returns 0.
    DWORD ReadInt32Cell(DWORD n, DWORD& word) const;
    DWORD ReadFloat32Cell(DWORD n, DWORD& word) const;
    DWORD WriteInt32Cell(DWORD n, DWORD word);
    DWORD WriteFloat32Cell(DWORD n, DWORD word);

protected:
    ~CTestDevice() override;

private:
    std::array<DWORD, kCells> int32_{};
    std::array<DWORD, kCells> float32_{};
};

}  // namespace qy::yarrock
