/*
 * Gives the framework this server's profile and checks item strings without building an item. A
 * check finds the device by name, then hands the string to ge::CheckItem with a callback that asks
 * that device for the length of a memory read. The answer for a segment item therefore depends on
 * the device's session as well as on the text.
 */
#include "servers/ge-ethernet/durnholt/ge_hooks.h"

#include <array>

#include "framework/base/status_codes.h"
#include "framework/configload/config_load.h"
#include "framework/objects/tag_tables.h"
#include "framework/objects/wz_object.h"
#include "servers/ge-ethernet/durnholt/ge_comm_mgr.h"
#include "servers/ge-ethernet/durnholt/ge_device.h"
#include "servers/ge-ethernet/durnholt/ge_io_point.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_status.h"

namespace qy::durnholt {
namespace {

constexpr std::array<ErrorTextEntry, 1> kOwnTexts{{{status::kGeneralFailure, "A general error occurred."}}};

}  // namespace

const ServerProfile& Gefs90eHooks::Profile() const {
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const ServerProfile profile{
        kServerName, FrameworkRevision::Current,
        ErrorTextWording{.itemWording = ItemWording::IOPointInConversionOnly, .overrides = kOwnTexts}};
    return profile;
}

DWORD Gefs90eHooks::ServerStartHook() { return status::kSuccess; }

DWORD Gefs90eHooks::ServerStopHook() { return status::kSuccess; }

DWORD Gefs90eHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                                 WORD& access) {
    // Both outputs are set before the first refusal, so a failed check leaves type 0 and access 2.
    type = 0;
    access = 2;
    CDevice* found = nullptr;
    if (const DWORD loaded = TheDeviceTagTable().Lookup(device, found); loaded != status::kSuccess) return loaded;
    const auto* controller = dynamic_cast<const CGefs90eDevice*>(found);
    // The cast gives null for a null device as well as for one of another class.
    if (controller == nullptr) return status::kTagNotFound;
    const ge::ItemCheck check = ge::CheckItem(
        item, count, [controller](const ge::MemoryRead& read) { return controller->RequestLength(read); });
    if (check.status != status::kSuccess) return check.status;
    type = check.type;
    access = check.access;
    return status::kSuccess;
}

}  // namespace qy::durnholt
