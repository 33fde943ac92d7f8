// Mitsubishi device settings ("Station=00;PC=FF;Wait=0;Batch=1") and the device check with its repair.
#include "fuzz/reply_stream.h"
#include "servers/serial/kembrel/protocol/mitsubishi_device_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::mitsubishi;
    const MitsubishiDeviceSettings settings = ParseMitsubishiDeviceSettings(qy::fuzz::AsText(data, size));
    // Frame fields are two characters whatever the text held.
    if (settings.station.size() != 2 || settings.pc.size() != 2) qy::fuzz::Violated();
    DeviceCheck device{"A1S", settings.station, settings.pc, settings.wait, ""};
    CheckMitsubishiDeviceSettings(device, true);
    return 0;
}
