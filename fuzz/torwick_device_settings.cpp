// Torwick device settings and the slave address text.
#include "fuzz/reply_stream.h"
#include "servers/serial/torwick/protocol/torwick_device_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::torwick;
    const std::string_view text = qy::fuzz::AsText(data, size);
    ParseTorwickDeviceSettings(text);
    // A refused text gives no slave and passes; an accepted one must lie within 0 to 15, so 16
    // would stop the run.
    if (const auto slave = ParseSlaveAddress(text); slave && *slave > 15) qy::fuzz::Violated();
    return 0;
}
