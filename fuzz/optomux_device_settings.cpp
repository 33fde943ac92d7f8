// Optomux device settings: the string, the legacy byte array, and the address and type check.
#include <fuzzer/FuzzedDataProvider.h>

#include <span>
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/serial/velbrin/protocol/optomux_device_settings.h"

// Takes the same bytes three ways: as a settings string, which must survive formatting and parsing
// again, as a legacy byte array, and as separate retries, type and address fields for the check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::optomux;
    const std::string_view text = qy::fuzz::AsText(data, size);
    OptomuxDeviceSettings parsed;
    if (ParseOptomuxDeviceSettings(text, parsed)) {
        OptomuxDeviceSettings again;
        if (!ParseOptomuxDeviceSettings(FormatOptomuxDeviceSettings(parsed), again) || !(again == parsed)) {
            qy::fuzz::Violated();
        }
    }
    DecodeLegacyOptomuxSettings(std::span<const BYTE>(data, size), parsed);
    FuzzedDataProvider input(data, size);
    const std::int64_t retries = input.ConsumeIntegral<std::int64_t>();
    const std::string typeText = input.ConsumeRandomLengthString(10);
    const std::string address = input.ConsumeRemainingBytesAsString();
    // Only the lowest bit of the result holds DeviceAddress back: a result of 2 still lets it run,
    // 1 or 3 does not.
    if ((CheckOptomuxDeviceSettings(address, typeText, retries) & 1) == 0) DeviceAddress(address);
    return 0;
}
