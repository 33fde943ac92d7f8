/*
 * Describes the server to the framework and judges an item address for a named device. The check
 * clears its outputs, requires a Host Link device, derives a type from the split address and
 * passes both to the shared item rules. Type and access are filled in only after those rules
 * accept, so a refused item leaves both at 0.
 */
#include "servers/serial/baskel/hostlink_hooks.h"

#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"
#include "framework/base/vartypes.h"
#include "servers/serial/baskel/hostlink_device.h"
#include "servers/serial/baskel/hostlink_io_point.h"
#include "servers/serial/baskel/protocol/hostlink_item.h"
#include "servers/serial/baskel/protocol/hostlink_status.h"

namespace qy::baskel {

const ServerProfile& OmronHooks::Profile() const {
    static const ServerProfile profile{kServerName, FrameworkRevision::Later, ErrorTextWording{}};
    return profile;
}

DWORD OmronHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                               WORD& access) {
    type = 0;
    access = 0;
    if (item.empty() || device.empty()) {
        return status::kGeneralFailure;
    }
    CDevice* found = nullptr;
    TheDeviceTagTable().Lookup(device, found);
    // A null pointer fails this cast just as another kind of device does, so one test covers both.
    if (dynamic_cast<COmronDevice*>(found) == nullptr) {
        return hostlink::status::kDeviceInvalid;
    }
    const hostlink::ItemFields fields = hostlink::SplitItemAddress(item);
    const VARTYPE checked = fields.hasBit || fields.area == "TC" ? VARTYPE{VT_BOOL} : VARTYPE{VT_UI2};
    // The cap keeps the count positive in a 32-bit long: 0xFFFFFFFF would otherwise arrive as -1.
    switch (hostlink::CheckOmronItemSettings(fields.word, fields.bit, fields.area, TheVARTYPEMap().NameOf(checked),
                                             static_cast<long>(std::min<DWORD>(count, 1u << 30)), 1000)) {
        case 0: break;
        case 1: return hostlink::status::kAddressInvalid;
        case 2: return hostlink::status::kBitInvalid;
        case 3: return hostlink::status::kAreaInvalid;
        case 4: return hostlink::status::kTypeNotSupported;
        case 5: return hostlink::status::kCountInvalid;
        case 6: return hostlink::status::kRateInvalid;
        default: return status::kUnknownError;
    }
    type = checked;
    access = 2;
    return status::kSuccess;
}

}  // namespace qy::baskel
