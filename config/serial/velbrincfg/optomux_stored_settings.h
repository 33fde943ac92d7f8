#pragma once
// An Optomux device row's settings as the Velbrincfg dialogs read them: the string form, the 8-byte record
// older tools wrote, or an array holding the string, all decoded by the server's own code.
#include <optional>

#include "platform/com/oleauto.h"
#include "servers/serial/velbrin/protocol/optomux_device_settings.h"

namespace qy::velbrincfg {

struct StoredDeviceSettings {
    std::optional<optomux::OptomuxDeviceSettings> settings;  // nothing when the value is not recognised
    bool legacyRecord = false;                               // the 8-byte record: to be rewritten as text
};

// Throws for a VARIANT that is neither text nor a byte array (the dialog then ends with 3).
StoredDeviceSettings ReadStoredDeviceSettings(const VARIANT& value);

}  // namespace qy::velbrincfg
