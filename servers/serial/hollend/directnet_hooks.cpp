/*
 * Answers what type and access an item address would get, without creating the item. CheckIOPoint
 * first looks for a configured item and copies its values; otherwise it finds the device,
 * upper-cases the address, translates a native form, splits it into area and octal number, and
 * runs the shared item check with a guessed type. A wrong guess is swapped once. The check's small
 * result codes are then turned into status values.
 */
#include "servers/serial/hollend/directnet_hooks.h"

#include <algorithm>

#include "framework/objects/io_point.h"
#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"
#include "framework/base/vartypes.h"
#include "platform/com/oleauto.h"
#include "servers/serial/hollend/directnet_device.h"
#include "servers/serial/hollend/directnet_io_point.h"
#include "servers/serial/hollend/protocol/directnet_areas.h"
#include "servers/serial/hollend/protocol/directnet_references.h"
#include "servers/serial/hollend/protocol/directnet_status.h"

namespace qy::hollend {
namespace {

// Codes 2, 3 and 5 arrive here from CheckIOPoint, which answers a type mismatch (4) itself before
// calling.
DWORD ItemCheckStatus(WORD result) {
    switch (result) {
        case 0: return status::kSuccess;
        case 2: return dnet::status::kAddressInvalid;
        case 3: return dnet::status::kAreaInvalid;
        case 4: return dnet::status::kTypeInvalid;
        case 5: return dnet::status::kCountInvalid;
        default: return status::kUnknownError;
    }
}

}  // namespace

const ServerProfile& DirectNetHooks::Profile() const {
    static const ServerProfile profile{kServerName, FrameworkRevision::Later, ErrorTextWording{}};
    return profile;
}

DWORD DirectNetHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                                   WORD& access) {
    // Cleared first, so a failing return leaves both at 0.
    type = 0;
    access = 0;
    if (item.empty() || device.empty()) {
        return status::kGeneralFailure;
    }
    CIOPoint* configured = nullptr;
    if (TheIOPointTagTable().Lookup(item, device, configured) == status::kSuccess && configured != nullptr) {
        type = configured->GetRequestedType();
        access = configured->GetAccess();
        return status::kSuccess;
    }
    // The lookup's status is not needed: found starts null and dynamic_cast of null gives null, so
    // an unknown device and one of another kind both end in kDeviceInvalid.
    CDevice* found = nullptr;
    TheDeviceTagTable().Lookup(device, found);
    const auto* directNet = dynamic_cast<CDirectNETDevice*>(found);
    if (directNet == nullptr || !dnet::IsSlaveInRange(directNet->Slave())) {
        return dnet::status::kDeviceInvalid;
    }
    const dnet::Family family = directNet->FamilyCode();
    std::string address = dnet::UpperCase(item);
    VARTYPE working = VT_I2;
    if (dnet::IsNativeForm(address)) {
        std::string translated;
        if (const DWORD result = dnet::TranslateDirectNETAddress(family, address, translated, working);
            result != status::kSuccess) {
            return result;
        }
        address = translated;
    }
    std::string area;
    std::uint16_t octal = 0;
    if (const DWORD split = dnet::SplitAreaAddress(address, area, octal); split != status::kSuccess) {
        return split;
    }
    // The cap keeps a huge DWORD from turning negative in a 32-bit long; 1 << 30 is still far
    // above 32767, so the check refuses it as a count.
    const long checkedCount = static_cast<long>(std::min<DWORD>(count, 1u << 30));
    // The first try names the type a word area takes; after a translation into a bit area, a bit area's.
    std::string_view name = working == VT_I1 ? "VT_UI1" : "VT_I2";
    WORD result = dnet::CheckDirectNETItemSettings(static_cast<int>(family), octal, area, name, checkedCount, 1000);
    // X:20 shows the swap: VT_I2 does not fit a byte area (4), then VT_UI1 fits and octal 20 is
    // 16, a multiple of 8, so the result is 0. A translated address that starts as VT_UI1 skips
    // this step, and an unaligned one is reported as kAddressInvalid.
    if (result == 4) {
        name = name == "VT_I2" ? "VT_UI1" : "VT_I2";
        result = dnet::CheckDirectNETItemSettings(static_cast<int>(family), octal, area, name, checkedCount, 1000);
        if (result != 0) {
            return dnet::status::kTypeInvalid;  // X:23 fails as a word and, as bytes, off the byte boundary
        }
    }
    if (result != 0) {
        return ItemCheckStatus(result);
    }
    type = name == "VT_I2" ? VARTYPE{VT_I2} : VARTYPE{VT_UI1};
    access = 2;
    return status::kSuccess;
}

}  // namespace qy::hollend
