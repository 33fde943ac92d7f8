/*
 * Gives the framework this server's profile, its way to copy an item and its check of an item
 * text. The check finds the device by name, splits the item text and looks up its module type, and
 * the type and access it reports come from that module entry. Refusals come back as status codes.
 */
#include "servers/serial/velbrin/optomux_hooks.h"

#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"
#include "framework/objects/wz_object.h"
#include "servers/serial/velbrin/optomux_device.h"
#include "servers/serial/velbrin/optomux_io_point.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"
#include "servers/serial/velbrin/protocol/optomux_status.h"

namespace qy::velbrin {

const ServerProfile& OptoHooks::Profile() const {
    // Velbrin's framework texts say "VEXA" and "I/O point".
    static const ServerProfile profile{
        kServerName,
        FrameworkRevision::Current,
        ErrorTextWording{.productWord = "VEXA",
                         .internalErrorProductWord = "VEXA",
                         .itemWording = ItemWording::IOPoint},
    };
    return profile;
}

DWORD OptoHooks::CloneIOPoint(const CIOPoint& source, CIOPoint*& out) {
    const auto* point = dynamic_cast<const COptoIOPoint*>(&source);
    // For a source of another class, out is left as it was.
    if (point == nullptr) {
        return status::kGeneralFailure;
    }
    out = NewObject<COptoIOPoint>(*point);
    return status::kSuccess;
}

DWORD OptoHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD, VARTYPE& type,
                              WORD& access) {
    // Cleared first, so every refusal below leaves both at 0.
    type = 0;
    access = 0;
    if (item.empty() || device.empty()) {
        return status::kGeneralFailure;
    }
    CDevice* found = nullptr;
    TheDeviceTagTable().Lookup(device, found);
    // The test goes by the pointer alone, so found has to start as null.
    if (found == nullptr) {
        return optomux::status::kNotOptomuxDevice;
    }
    const optomux::ItemFields fields = optomux::SplitItemAddress(item);
    const auto info = optomux::FindModule(fields.moduleType, fields.optionOn);
    // A module type of no device type is checked against the digital type, which refuses it all the same.
    const std::int16_t deviceType = info ? static_cast<std::int16_t>(info->deviceType) : std::int16_t{0};
    const WORD code = optomux::CheckOptomuxItemSettings(deviceType, fields.moduleType, fields.position);
    if (code == 2) {
        return optomux::status::kItemTypeInvalid;
    }
    if (code != 0) {
        return optomux::status::kAddressInvalid;
    }
    // Reading info relies on the check above having refused any module type that FindModule does
    // not know.
    type = info->nativeType;
    access = info->access;
    return status::kSuccess;
}

}  // namespace qy::velbrin
