#pragma once
// The settings text a Mitsubishi device row keeps in its address column, as the device dialog reads and
// writes it: "Station=05;PC=FF;Wait=0;Batch=1". The station and PC number are always written as two
// characters, zero-padded, so the server's own reader (ParseMitsubishiDeviceSettings) takes every field.
// Pure functions.
#include <optional>
#include <string>
#include <string_view>

namespace qy::cfg::kembrel {

struct DeviceText {
    std::string station = "00";
    std::string pc = "FF";
    int wait = 0;
    int batch = 1;
};

// All four fields (station and PC one or two hexadecimal characters, wait and batch decimal); nullopt when
// any of them cannot be read, so a caller starts from its defaults rather than from half a text.
std::optional<DeviceText> ReadDeviceText(std::string_view text);
std::string FormatDeviceText(const DeviceText& settings);

// One or two hexadecimal characters.
bool IsHexNumber(std::string_view text);
// A one-character (or empty) number with leading zeros to two characters.
std::string PadHex(std::string_view text);

}  // namespace qy::cfg::kembrel
