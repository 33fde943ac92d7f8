/*
 * Both public constructors end in Configure, which reads the settings text first and the slave
 * number second, so a fully built device has both.
 */
#include "servers/serial/torwick/torwick_device.h"

#include "framework/configload/config_load.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"

namespace qy::torwick {

CTorwickDevice::CTorwickDevice(CdbRecordset& row) : CTorwickDevice(ReadDeviceRow(row)) {}

CTorwickDevice::CTorwickDevice(const DeviceRow& row) : CDevice(row.name, row.address, row.resource) {
    Configure(row.settings);
}

CTorwickDevice::CTorwickDevice(std::string name, std::string address, const std::string& resource,
                               std::string_view settings)
    : CDevice(std::move(name), std::move(address), resource) {
    Configure(settings);
}

CTorwickDevice::~CTorwickDevice() = default;

void CTorwickDevice::Configure(std::string_view settings) {
    settings_ = ParseTorwickDeviceSettings(settings);
    // Configure runs inside the constructor, so the throw below leaves no device behind. Without
    // it slave_ would stay 0, which is itself a valid slave number.
    const std::optional<BYTE> slave = ParseSlaveAddress(address_);
    if (!slave) {
        ThrowStatus(qy::status::kGeneralFailure);
    }
    slave_ = *slave;
}

}  // namespace qy::torwick
