/*
 * Validates DirectNET settings field by field and reads a device row's settings column in
 * whichever form it was stored. Each check stops at the first failing field and returns its
 * number, which the dialogs turn into a message number, so reordering or renumbering the tests
 * changes what the user is told. The device check and the dialog's model list share one table of
 * models.
 */
#include "config/serial/hollendcfg/directnet_config_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "config/framework/dialog/record_values.h"
#include "config/framework/dialog/serial_lists.h"

namespace qy::cfg::hollend {
namespace {

// Copies instead of casting the pointer, because a byte buffer need not be aligned for a 32-bit
// read. The caller must have made sure that four bytes exist from this offset on.
std::int32_t Int32At(const std::vector<BYTE>& bytes, std::size_t at) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

int CheckDirectNETCommSettings(std::string_view port, long baudRate, long parity, long dataBits, long stopBits,
                               long timeout) {
    if (!IsComPortEntry(port)) return 1;
    if (!IsBaudRateEntry(baudRate)) return 2;
    if (parity != 0 && parity != 1) return 3;
    if (dataBits != 8) return 4;
    if (stopBits != 0) return 5;
    if (timeout < 0) return 6;
    return 0;
}

std::vector<std::string> DirectNETModels(std::string_view family) {
    if (family == "DL405") return {"DL440", "DL430"};
    if (family == "DL305") return {"DL330", "DL330P", "DL340"};
    if (family == "DL205") return {"DL230", "DL240"};
    return {};
}

int CheckDirectNETDeviceSettings(std::string_view family, std::string_view model, long retryCount,
                                 long maxTransfer, long address) {
    // An empty list means an unknown family, so this test comes before the model search. Family
    // "DL205" with model "DL440" gets past it and returns 2.
    const std::vector<std::string> models = DirectNETModels(family);
    if (models.empty()) return 1;
    if (std::find(models.begin(), models.end(), model) == models.end()) return 2;
    if (retryCount < 0 || retryCount > 3) return 3;
    if (maxTransfer < 0 || maxTransfer > 9999) return 4;
    if (!dnet::IsSlaveInRange(address)) return 5;
    return 0;
}

StoredDeviceSettings ReadDirectNETDeviceSettings(const VARIANT& settings) {
    StoredDeviceSettings stored;
    // An array's type also carries its element type, so the array flag is masked out while text is
    // compared whole.
    if (settings.vt != VT_BSTR && (settings.vt & VT_ARRAY) == 0) {
        throw std::invalid_argument("the device's settings are neither text nor numbers");
    }
    const std::optional<std::vector<BYTE>> bytes = SettingsBytes(settings);
    // The length alone tells numbers from text. Four bytes holding 2 give retry count 2 and Max
    // Transfer 100; eight bytes supply both; any other length is parsed as text below.
    if (bytes && (bytes->size() == 4 || bytes->size() == 8)) {
        const std::int32_t retry = Int32At(*bytes, 0);
        const std::int32_t maxTransfer = bytes->size() == 8 ? Int32At(*bytes, 4) : 100;
        // Tested before the cast to 16 bits, which would turn 65537 into 1.
        if (retry < 0 || retry > std::numeric_limits<std::uint16_t>::max()) {
            // A count the settings text cannot hold: the defaults, as for a text that cannot be made.
            stored.form = StoredDeviceSettings::Form::Unreadable;
            stored.settings = dnet::DeviceSettings{3, 100, "0"};
            return stored;
        }
        stored.form = StoredDeviceSettings::Form::Numbers;
        stored.settings = dnet::DeviceSettings{static_cast<std::uint16_t>(retry), maxTransfer, "0"};
        stored.text = dnet::FormatDirectNETDeviceSettings(stored.settings);
        stored.parsed = true;
        return stored;
    }
    stored.parsed = dnet::ParseDirectNETDeviceSettings(SettingsText(settings), stored.settings);
    return stored;
}

}  // namespace qy::cfg::hollend
