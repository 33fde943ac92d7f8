#include "servers/vendor/applicom/applicom_device.h"

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "framework/objects/wz_object.h"
#include "servers/vendor/applicom/applicom_comm_mgr.h"
#include "servers/vendor/applicom/protocol/applicom_settings.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::sarnet {

CLocalDevice::CLocalDevice(const DeviceRow& row) : CDevice(row.name, row.address, row.resource) {
    if (dynamic_cast<CLocalCommMgr*>(GetCommMgr()) == nullptr) ThrowStatus(applicom::status::kResourceInvalid);
}

CLocalDevice::~CLocalDevice() = default;

DWORD NewApplicomDevice(const DeviceRow& row, CDevice*& out) {
    out = nullptr;
    applicom::ApplicomDeviceParams params;
    if (!applicom::ParseApplicomDeviceParams(row.settings, params)) return applicom::status::kResourceInvalid;
    if (params.mode == 0) {
        out = NewObject<CLocalDevice>(row);
        return status::kSuccess;
    }
    return applicom::status::kResourceInvalid;
}

}  // namespace qy::sarnet
