/*
 * Builds a Host Link device from a database row or from explicit values; both ways end in
 * Configure, which decodes the settings value and checks the result together with unit and model,
 * so a device that fails the check is never constructed.
 */
#include "servers/serial/baskel/hostlink_device.h"

#include "framework/base/array_bytes.h"
#include "framework/configload/config_load.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "servers/serial/baskel/protocol/hostlink_device_settings.h"
#include "servers/serial/baskel/protocol/hostlink_status.h"

namespace qy::baskel {

COmronDevice::COmronDevice(CdbRecordset& row) : COmronDevice(ReadDeviceRow(row), row) {}

// The settings field is read raw: an older record holds a byte array.
COmronDevice::COmronDevice(const DeviceRow& columns, CdbRecordset& row)
    : CDevice(columns.name, columns.address, columns.resource), model_(columns.protocol) {
    Configure(row.GetField(8).get());
}

COmronDevice::COmronDevice(std::string name, std::string address, const std::string& resource, std::string model,
                           const VARIANT& settings)
    : CDevice(std::move(name), std::move(address), resource), model_(std::move(model)) {
    Configure(settings);
}

COmronDevice::~COmronDevice() = default;

void COmronDevice::Configure(const VARIANT& value) {
    maxTransfer_ = MaxTransferOf(value);
    const long unit = hostlink::UnitOf(address_);
    // The unit is checked as a long and narrowed to int only afterwards, so an out-of-range number
    // cannot wrap into a valid one before the check.
    if (hostlink::CheckOmronDeviceSettings(unit, model_, maxTransfer_) != 0) {
        ThrowStatus(hostlink::status::kDeviceDefinitionInvalid);
    }
    unit_ = static_cast<int>(unit);
    initialised_ = false;
}

bool COmronDevice::NeedsSetUp() const noexcept { return !initialised_ && model_ != hostlink::kNoInitialization; }

int COmronDevice::MaxTransferOf(const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        // Text that does not parse gets the fallback instead of an error, and Configure still
        // checks that value.
        return hostlink::ParseOmronDeviceSettings(BstrToUtf8(value.bstrVal)).value_or(hostlink::kFallbackMaxTransfer);
    }
    // VT_ARRAY is a flag combined with the element type, so a byte array arrives as 0x2011 and
    // needs a mask, not an equality test.
    if ((value.vt & VT_ARRAY) != 0) {
        return hostlink::MaxTransferFromBytes(ArrayBytes(value.parray));
    }
    // VT_EMPTY and VT_NULL end here too: a missing value is refused, not given the fallback.
    ThrowStatus(status::kGeneralFailure);
}

}  // namespace qy::baskel
