/*
 * Builds a controller from its database row and keeps the count of outstanding transactions that
 * decides whether another may start. Construction depends on its order: the PLC type is parsed
 * from the stored address text, then the driver is opened, and only then is the driver index
 * appended to that text. The outstanding count is read and changed under the task-list lock.
 */
#include "servers/vendor/allen-bradley/ab_device.h"

#include <mutex>

#include "framework/base/array_bytes.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "platform/com/dispatch.h"
#include "servers/vendor/allen-bradley/protocol/ab_status.h"
#include "servers/vendor/allen-bradley/rslinx_mgr.h"

namespace qy::wenlow {
namespace {

constexpr LONG kSettingsColumn = 8;
// The library's status for a driver name it does not list.
constexpr DWORD kNoDriver = 158;

}  // namespace

std::optional<std::string> SettingsText(const VARIANT& value) {
    // A null BSTR is COM's form of an empty string, so it gives an empty text and not the absence
    // of settings.
    if (value.vt == VT_BSTR) return value.bstrVal != nullptr ? BstrToUtf8(value.bstrVal) : std::string();
    if (value.vt == (VT_ARRAY | VT_UI1)) {
        const std::vector<BYTE> bytes = ArrayBytes(value.parray);
        return ab::SettingsTextFromBytes(bytes);
    }
    return std::nullopt;
}

CABDevice::CABDevice(CdbRecordset& row) : CDevice(row) {
    SetAttribute1(kDefaultTimeLimitMs);
    plcType_ = ab::ParsePLCType(address_);
    auto* manager = dynamic_cast<CRSLINXMgr*>(manager_);
    if (manager == nullptr) ThrowStatus(status::kGeneralFailure);
    const std::string driver = ReadDeviceRow(row).resource;
    driverIndex_ = manager->OpenDriver(driver);
    // The library's own status would be a code without a text; its mapped form has the library's text.
    if (driverIndex_ < 0) ThrowStatus(ab::DtlStatusToError(kNoDriver));
    address_ = ab::DeviceAddressWithDriver(address_, driverIndex_);
    const ComVariant settings = row.GetField(kSettingsColumn);
    settings_ = ab::ParseABSettings(SettingsText(settings.get()));
}

CABDevice::~CABDevice() = default;

void CABDevice::AddOutstanding(int delta) {
    std::lock_guard guard(TaskListLock());
    // The count is unsigned, so lowering it past zero would wrap to a huge value and block the
    // device; a delta of -2 on a count of 1 gives 0.
    if (delta < 0 && outstanding_ < static_cast<DWORD>(-delta)) {
        outstanding_ = 0;
    } else {
        outstanding_ += static_cast<DWORD>(delta);
    }
}

bool CABDevice::MayStartTransaction() {
    if (!settings_.grouping) return true;
    std::lock_guard guard(TaskListLock());
    // With two outstanding and no advise waiting a third may start; with one advise waiting none
    // may until both have ended. Nothing is reserved here: the count moves only through
    // AddOutstanding.
    return GetActiveAdviseCount() != 0 ? outstanding_ == 0 : outstanding_ < 3;
}

DWORD CABDevice::OutstandingCount() {
    std::lock_guard guard(TaskListLock());
    return outstanding_;
}

}  // namespace qy::wenlow
