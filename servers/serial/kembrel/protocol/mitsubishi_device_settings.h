#pragma once
// A Mitsubishi device's settings text, kept in its row's address column:
//     Station=00;PC=FF;Wait=0;Batch=1
// station and PC number as two hexadecimal characters each (sent as they stand), the message wait in
// milliseconds and the batching switch, and the device check the server and its configuration library share.
//
// Pure functions over their arguments: thread-safe.
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::mitsubishi {

struct MitsubishiDeviceSettings {
    std::string station = "00";
    std::string pc = "FF";
    int wait = 5;  // milliseconds
    int batch = 0;
};

// Reads the four fields in order: station and PC one or two hexadecimal characters each, wait and batch
// decimal numbers. When any of the four cannot be read, every field keeps its default (station "00", PC
// "FF", wait 5, batch 0). A station or PC of one character is padded with a leading 0, and so is one that
// a writer padded with a blank (" 5"): a frame field is always two characters.
MitsubishiDeviceSettings ParseMitsubishiDeviceSettings(std::string_view text);

// What CheckMitsubishiDeviceSettings checks; station and PC number are carried but not checked.
struct DeviceCheck {
    std::string model;
    std::string station;
    std::string pc;
    int wait = 0;
    std::string resource;
};

// An empty resource name gives 32904 (repair: "New Resource"); a wait outside 0 to 150 gives 32907
// (repair: 0); a wait that passes is rounded down to a multiple of 10. 0 otherwise.
DWORD CheckMitsubishiDeviceSettings(DeviceCheck& device, bool repair);

}  // namespace qy::mitsubishi
