#include "servers/ge-ethernet/durnholt/ge_device.h"

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "servers/ge-ethernet/durnholt/ge_comm_mgr.h"
#include "servers/ge-ethernet/durnholt/ge_io_point.h"

namespace qy::durnholt {

CGefs90eDevice::CGefs90eDevice(const DeviceRow& row)
    : CDevice(row.name, row.address, kManagerName), port_(row.resource) {
    const std::optional<ge::ControllerModel> model = ge::ModelOf(row.protocol);
    if (!model) ThrowStatus(status::kUnknownAttribute);
    model_ = *model;
    // The short-list cap belongs to the session, not to the model: only a session whose controller reported
    // neither extended addressing nor attributes refuses a list above it, and the first refusal says so.
    auto* manager = dynamic_cast<CGefs90eCommMgr*>(GetCommMgr());
    if (manager == nullptr) ThrowStatus(status::kGeneralFailure);
    if (const DWORD connected = manager->Connect(name_, port_, session_); connected != status::kSuccess) {
        ThrowStatus(connected);
    }
}

CGefs90eDevice::~CGefs90eDevice() {
    if (session_ != 0) {
        CGefs90eCommMgr::Disconnect(session_);  // nothing to do about a failure at the end
    }
}

long CGefs90eDevice::RequestLength(const ge::MemoryRead& read) const {
    const HctRequestDescriptor request = MemoryRequestOf(read);
    return HctRequestLength(session_, &request);
}

}  // namespace qy::durnholt
