// DirectNET device settings ("Retry Count=3;Max Transfer=100;Model=DL440") and the slave address text.
#include "fuzz/reply_stream.h"
#include "servers/serial/hollend/protocol/directnet_device_settings.h"

// Gives the same text to the settings parser and to the slave address reader. Settings that parse
// must keep their retry count and transfer limit when formatted and parsed again; the model is
// held only to its length limit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::dnet;
    const std::string_view text = qy::fuzz::AsText(data, size);
    DeviceSettings parsed;
    if (ParseDirectNETDeviceSettings(text, parsed)) {
        if (parsed.model.size() > kMaxModelLength) qy::fuzz::Violated();
        DeviceSettings again;
        const bool read = ParseDirectNETDeviceSettings(FormatDirectNETDeviceSettings(parsed), again);
        if (!read || again.retryCount != parsed.retryCount || again.maxTransfer != parsed.maxTransfer) {
            qy::fuzz::Violated();
        }
    }
    // Runs even for text the settings parser refused; the result is dropped, so only a crash or
    // sanitizer report counts here.
    IsSlaveInRange(SlaveOf(text));
    return 0;
}
