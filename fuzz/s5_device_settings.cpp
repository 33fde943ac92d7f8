// S5 device settings ("Protocol=%d;Retry=%d;Batch=%d;MaxTransfer=%d"): what parses must format back alike.
#include "fuzz/reply_stream.h"
#include "servers/serial/quarnel/protocol/s5_device_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::s5;
    const DeviceSettings settings = ParseDeviceSettings(qy::fuzz::AsText(data, size));
    if (!(ParseDeviceSettings(FormatDeviceSettings(settings)) == settings)) qy::fuzz::Violated();
    return 0;
}
