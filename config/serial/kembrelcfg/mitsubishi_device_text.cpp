#include "config/serial/kembrelcfg/mitsubishi_device_text.h"

#include <cctype>
#include <cstdio>

namespace qy::cfg::kembrel {

bool IsHexNumber(std::string_view text) {
    if (text.empty() || text.size() > 2) return false;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

std::string PadHex(std::string_view text) {
    std::string padded(text);
    while (padded.size() < 2) padded.insert(padded.begin(), '0');
    return padded;
}

std::optional<DeviceText> ReadDeviceText(std::string_view text) {
    const std::string copy(text);
    char station[3] = {};
    char pc[3] = {};
    int wait = 0;
    int batch = 0;
    // Each set reads at most two characters into its three-character buffer.
    if (std::sscanf(copy.c_str(), "Station=%2[0123456789ABCDEFabcdef];PC=%2[0123456789ABCDEFabcdef];Wait=%d;Batch=%d",
                    station, pc, &wait, &batch) != 4) {
        return std::nullopt;
    }
    return DeviceText{station, pc, wait, batch};
}

std::string FormatDeviceText(const DeviceText& settings) {
    // Padded here, not by a "%02s" conversion, which pads a text with blanks the server does not read.
    return "Station=" + PadHex(settings.station) + ";PC=" + PadHex(settings.pc) +
           ";Wait=" + std::to_string(settings.wait) + ";Batch=" + std::to_string(settings.batch);
}

}  // namespace qy::cfg::kembrel
