/*
 * Builds a device from one Devices row: the base class takes the name, settings text and resource,
 * then the text is parsed, its wait repaired and the model turned into a series number.
 */
#include "servers/serial/kembrel/mitsubishi_device.h"

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/config_load.h"
#include "servers/serial/kembrel/protocol/mitsubishi_address.h"

namespace qy::kembrel {
namespace {

constexpr DWORD kTimeoutWithoutPort = 1000;

}  // namespace

CKembrelDevice::CKembrelDevice(CdbRecordset& row) : CKembrelDevice(ReadDeviceRow(row)) {}

CKembrelDevice::CKembrelDevice(const DeviceRow& row)
    : CDevice(row.name, row.address, row.resource), model_(row.protocol) {
    settings_ = mitsubishi::ParseMitsubishiDeviceSettings(address_);
    // With repair: a wait outside 0 to 150 becomes 0, every wait a multiple of 10.
    mitsubishi::DeviceCheck check{model_, settings_.station, settings_.pc, settings_.wait, row.resource};
    mitsubishi::CheckMitsubishiDeviceSettings(check, true);
    settings_.wait = check.wait;
    series_ = mitsubishi::MitsubishiSeries(model_);
    // With no manager, or one that is not serial, the cast gives null and the saved time-out is
    // 1000 ms.
    const auto* serial = dynamic_cast<const CCommRS232Mgr*>(GetCommMgr());
    savedTimeout_ = serial != nullptr ? serial->GetTimeout() : kTimeoutWithoutPort;
}

CKembrelDevice::~CKembrelDevice() = default;

}  // namespace qy::kembrel
