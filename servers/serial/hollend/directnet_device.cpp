/*
 * Reads the record set once into a plain row and delegates, so the base class, the family and the
 * settings are all filled from that one copy.
 */
#include "servers/serial/hollend/directnet_device.h"

#include "framework/configload/config_load.h"

namespace qy::hollend {

CDirectNETDevice::CDirectNETDevice(CdbRecordset& row) : CDirectNETDevice(ReadDeviceRow(row)) {}

CDirectNETDevice::CDirectNETDevice(const DeviceRow& columns)
    : CDevice(columns.name, columns.address, columns.resource), family_(columns.protocol) {
    dnet::ParseDirectNETDeviceSettings(columns.settings, settings_);  // the defaults when it cannot be read
}

CDirectNETDevice::~CDirectNETDevice() = default;

}  // namespace qy::hollend
