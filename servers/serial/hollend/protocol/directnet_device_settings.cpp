/*
 * Converts between a device row's settings text and DeviceSettings, and reads the slave number
 * from the address text.
 */
#include "servers/serial/hollend/protocol/directnet_device_settings.h"

#include <cstdio>
#include <cstdlib>

namespace qy::dnet {

bool ParseDirectNETDeviceSettings(std::string_view text, DeviceSettings& out) {
    out = DeviceSettings{};
    const std::string copy(text);  // sscanf needs the terminating NUL
    int retries = 0;
    int maxTransfer = 0;
    char model[kMaxModelLength + 1] = {};
    // All three conversions must succeed. %i takes 010 as 8 and 0x10 as 16. The width in %10s must
    // stay equal to kMaxModelLength, or model could overflow.
    if (std::sscanf(copy.c_str(), "Retry Count=%i;Max Transfer=%d;Model=%10s", &retries, &maxTransfer, model) != 3 ||
        retries < 0 || retries > 0xFFFF) {
        return false;
    }
    out.retryCount = static_cast<std::uint16_t>(retries);
    out.maxTransfer = maxTransfer;
    out.model = model;
    return true;
}

// The result parses back only with a non-empty model, because %10s needs a character.
std::string FormatDirectNETDeviceSettings(const DeviceSettings& settings) {
    return "Retry Count=" + std::to_string(settings.retryCount) + ";Max Transfer=" +
           std::to_string(settings.maxTransfer) + ";Model=" + settings.model;
}

// Text without a leading number gives 0.
long SlaveOf(std::string_view address) { return std::atol(std::string(address).c_str()); }

}  // namespace qy::dnet
