/*
 * Keeps a device's INT32 and FLOAT32 words in two separate arrays. Each read and write passes its
 * cell number through CellIndex, so no number reaches outside them.
 */
#include "servers/serial/yarrock/simulation_device.h"

#include "framework/base/status_codes.h"

namespace qy::yarrock {
namespace {
// The mask matches kCells = 256: cell 255 is the last, and 256 wraps to 0.
std::size_t CellIndex(DWORD n) { return n & 0xFFu; }
}  // namespace

CTestDevice::CTestDevice(const DeviceRow& row) : CDevice(row.name, row.address, row.resource) {}

CTestDevice::CTestDevice(CdbRecordset& row) : CTestDevice(ReadDeviceRow(row)) {}

CTestDevice::~CTestDevice() = default;

DWORD CTestDevice::ReadInt32Cell(DWORD n, DWORD& word) const {
    word = int32_[CellIndex(n)];
    return status::kSuccess;
}

DWORD CTestDevice::ReadFloat32Cell(DWORD n, DWORD& word) const {
    word = float32_[CellIndex(n)];
    return status::kSuccess;
}

DWORD CTestDevice::WriteInt32Cell(DWORD n, DWORD word) {
    int32_[CellIndex(n)] = word;
    return status::kSuccess;
}

DWORD CTestDevice::WriteFloat32Cell(DWORD n, DWORD word) {
    float32_[CellIndex(n)] = word;
    return status::kSuccess;
}

}  // namespace qy::yarrock
