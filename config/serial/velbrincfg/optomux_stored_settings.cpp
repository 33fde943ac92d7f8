/*
 * Turns a device row's stored value into typed settings: text goes to the string parser, bytes to
 * the legacy decoder. A value they cannot decode leaves settings empty instead of throwing.
 */
#include "config/serial/velbrincfg/optomux_stored_settings.h"

#include <stdexcept>

#include "config/framework/dialog/record_values.h"

namespace qy::velbrincfg {

StoredDeviceSettings ReadStoredDeviceSettings(const VARIANT& value) {
    StoredDeviceSettings stored;
    optomux::OptomuxDeviceSettings settings;
    if (value.vt == VT_BSTR) {
        if (optomux::ParseOptomuxDeviceSettings(BstrToUtf8(value.bstrVal), settings)) stored.settings = settings;
        return stored;
    }
    const std::optional<std::vector<BYTE>> bytes = cfg::SettingsBytes(value);
    if (!bytes) {
        throw std::runtime_error("the device settings are neither text nor bytes");
    }
    constexpr std::size_t kRecordBytes = 8;
    // Set by length alone, so 8 bytes count as the record even when decoding them fails.
    stored.legacyRecord = bytes->size() == kRecordBytes;
    if (optomux::DecodeLegacyOptomuxSettings(*bytes, settings)) stored.settings = settings;
    return stored;
}

}  // namespace qy::velbrincfg
