/*
 * Gives the framework the server's profile and passes its clone and check requests on to the
 * Torwick item code. The profile and its error texts are function-local statics, built once on
 * first use even when threads race, so the references handed out stay good for later calls.
 */
#include "servers/serial/torwick/torwick_hooks.h"

#include <array>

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
        // Bounded by both sizes: with fewer than four texts the remaining entries stay
        // value-initialized, and texts beyond the fourth are left out.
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

DWORD TorwickHooks::CloneIOPoint(const CIOPoint& source, CIOPoint*& out) {
    const CDevice* device = source.GetDevice();
    if (device == nullptr) {
        return qy::status::kGeneralFailure;
    }
    // The constructor taking plain values parses the item text again but keeps the caller's
    // requested type; the row constructor would replace it with the type the address implies.
    out = NewObject<CTorwickIOPoint>(device->GetName(), source.GetItemString(), source.GetElementCount(),
                                     source.GetRequestedType());
    return qy::status::kSuccess;
}

DWORD TorwickHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                                 WORD& access) {
    return CheckTorwickItem(device, item, count, type, access);
}

}  // namespace qy::torwick
