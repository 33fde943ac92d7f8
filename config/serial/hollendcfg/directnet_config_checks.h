#pragma once
// The checks and lists the DirectNET configuration dialogs add to the server's own (servers/serial/hollend/
// protocol): the communication settings, the device settings and the models of each controller family, and
// how a device row's settings column is read (the text, or the numbers older tools stored). Pure functions.
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "servers/serial/hollend/protocol/directnet_device_settings.h"

namespace qy::cfg::hollend {

// 0 valid, else the first failing test: 1 port not COM1-COM9; 2 baud rate not one of the eight; 3 parity
// not 0 or 1; 4 data bits not 8; 5 stop-bit code not 0; 6 time-out negative.
int CheckDirectNETCommSettings(std::string_view port, long baudRate, long parity, long dataBits, long stopBits,
                               long timeout);

// 0 valid, else the first failing test: 1 family not DL405, DL305 or DL205; 2 model not one of the family's;
// 3 retry count outside 0-3; 4 Max Transfer outside 0-9999; 5 address outside what a request can carry
// (0-223: the enquiry carries the address plus 0x20 in one byte, so 224-255 would never reach a slave).
int CheckDirectNETDeviceSettings(std::string_view family, std::string_view model, long retryCount,
                                 long maxTransfer, long address);

// The models of a family ("DL405": DL440, DL430; ...); empty for any other text. Compared exactly.
std::vector<std::string> DirectNETModels(std::string_view family);

// A device row's settings column read for a dialog.
struct StoredDeviceSettings {
    enum class Form {
        Text,        // a settings text (or a byte array of another length read as one)
        Numbers,     // 4 or 8 bytes: the retry count and Max Transfer as 32-bit numbers, now in `text`
        Unreadable,  // numbers that do not fit the fields: the defaults
    } form = Form::Text;
    dnet::DeviceSettings settings;  // the fields read; the defaults (3, 100, no model) when the text fails
    bool parsed = false;            // the text held every field
    std::string text;               // Numbers: the settings text to write back
};

// Throws std::invalid_argument for a value that is neither text nor array (the dialog cannot read it).
StoredDeviceSettings ReadDirectNETDeviceSettings(const VARIANT& settings);

}  // namespace qy::cfg::hollend
