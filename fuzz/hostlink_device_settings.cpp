// Host Link device settings: "Max Transfer=<n>", its 4-byte array form, the unit number and the model.
#include <span>
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/serial/baskel/protocol/hostlink_device_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::hostlink;
    const std::string_view text = qy::fuzz::AsText(data, size);
    if (const auto maxTransfer = ParseOmronDeviceSettings(text)) {
        if (ParseOmronDeviceSettings(FormatOmronDeviceSettings(*maxTransfer)) != maxTransfer) qy::fuzz::Violated();
    }
    MaxTransferFromBytes(std::span<const BYTE>(data, size));
    const long unit = UnitOf(text);
    CheckOmronDeviceSettings(unit, text, unit);
    IsKnownModel(text);
    return 0;
}
