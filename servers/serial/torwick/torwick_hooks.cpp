#include "servers/serial/torwick/torwick_hooks.h"

#include <array>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/config_load.h"
#include "framework/objects/device.h"
#include "framework/base/status_codes.h"
#include "framework/objects/wz_object.h"
#include "servers/serial/torwick/protocol/torwick_address.h"
#include "servers/serial/torwick/protocol/torwick_status.h"
#include "servers/serial/torwick/torwick_device.h"
#include "servers/serial/torwick/torwick_io_point.h"

namespace qy::torwick {
namespace {

// The protocol's texts of 32842-32845, in the framework's form.
const std::array<ErrorTextEntry, 4>& FrameworkRangeOverrides() {
    static const std::array<ErrorTextEntry, 4> entries = [] {
        std::array<ErrorTextEntry, 4> made{};
        const auto texts = FrameworkRangeTexts();
        for (std::size_t i = 0; i < made.size() && i < texts.size(); ++i) {
            made[i] = {texts[i].code, texts[i].text};
        }
        return made;
    }();
    return entries;
}

}  // namespace

const ServerProfile& TorwickHooks::Profile() const {
    static const ServerProfile profile{kServerName, FrameworkRevision::Older,
                                       ErrorTextWording{.overrides = FrameworkRangeOverrides()}, false,
                                       SerialSettingsForm::Colon};
    return profile;
}

DWORD TorwickHooks::NewCommMgr(const std::string& resource, CCommMgr*& out) {
    return NewStartedCommMgr<CCommRS232Mgr>(out, resource);
}

DWORD TorwickHooks::NewDevice(CdbRecordset& row, CDevice*& out) {
    out = NewObject<CTorwickDevice>(row);
    return qy::status::kSuccess;
}

DWORD TorwickHooks::NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) {
    out = NewObject<CTorwickIOPoint>(ReadItemRow(row));
    return qy::status::kSuccess;
}

DWORD TorwickHooks::NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                               CIOPoint*& out) {
    out = NewObject<CTorwickIOPoint>(device, item, count, type);
    return qy::status::kSuccess;
}

DWORD TorwickHooks::CloneIOPoint(const CIOPoint& source, CIOPoint*& out) {
    const CDevice* device = source.GetDevice();
    if (device == nullptr) {
        return qy::status::kGeneralFailure;
    }
    out = NewObject<CTorwickIOPoint>(device->GetName(), source.GetItemString(), source.GetElementCount(),
                                     source.GetRequestedType());
    return qy::status::kSuccess;
}

DWORD TorwickHooks::LoadServerErrorText(DWORD code, std::string& text) {
    const std::string_view found = TorwickStatusText(code);
    if (found.empty()) {
        return qy::status::kInvalidStatusCode;
    }
    text = found;
    return qy::status::kSuccess;
}

DWORD TorwickHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                                 WORD& access) {
    return CheckTorwickItem(device, item, count, type, access);
}

}  // namespace qy::torwick
