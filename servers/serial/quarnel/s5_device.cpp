#include "servers/serial/quarnel/s5_device.h"

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/config_load.h"

namespace qy::quarnel {
namespace {

// The wait of a device whose manager is not a serial port's.
constexpr DWORD kDefaultWait = 1000;

}  // namespace

CSiemensDevice::CSiemensDevice(CdbRecordset& row) : CSiemensDevice(ReadDeviceRow(row)) {}

CSiemensDevice::CSiemensDevice(const DeviceRow& row)
    : CDevice(row.name, row.address, row.resource),
      settings_(s5::ParseDeviceSettings(row.settings)),
      model_(row.protocol) {
    const auto* serial = dynamic_cast<const CCommRS232Mgr*>(GetCommMgr());
    savedTimeout_ = serial != nullptr ? serial->GetTimeout() : kDefaultWait;
}

CSiemensDevice::~CSiemensDevice() = default;

}  // namespace qy::quarnel
