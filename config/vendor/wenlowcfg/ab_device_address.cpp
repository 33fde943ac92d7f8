/*
 * Turns the route fields of an Allen-Bradley device into the one address text that is stored, and
 * a stored text back into those fields. Building maps the "- none -" choices to empty strings and
 * leaves the layout to ab::FormatDeviceAddress. Parsing walks an upper-cased copy of the text from
 * left to right, with an index that is moved past whatever has been read, so the order of the
 * steps matters. The PLC type goes into the text from the device type but is not read back from
 * it.
 */
#include "config/vendor/wenlowcfg/ab_device_address.h"

#include <cctype>
#include <utility>

#include "servers/vendor/allen-bradley/protocol/ab_address.h"

namespace qy::wenlowcfg {
namespace {

bool IsNone(const std::string& choice) { return choice.empty() || choice == kNoChoice; }

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Takes the run of digits at `at`, which may be empty, and leaves `at` on the first character
// after it. 8 and 9 pass here; the octal limits are checked by the device dialog.
std::string Digits(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && Digit(text[at])) ++at;
    return std::string(text.substr(start, at - start));
}

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t");
    std::string out(text.substr(first, last - first + 1));
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// One route part at `at` read into route, `at` moved past it; false when the text there is none (or is cut
// short), which ends the route.
bool ReadRoutePart(std::string_view path, std::size_t& at, DeviceRoute& route) {
    if (at + 1 >= path.size() || path[at] != '/') return false;
    const char part = path[at + 1];
    // Tested before the colon check, since this part has no colon and would otherwise end the
    // route.
    if (path.substr(at).starts_with("/KA")) {
        route.ka = true;
        at += 3;
        return true;
    }
    if (at + 2 >= path.size() || path[at + 2] != ':') return false;
    std::string* field = nullptr;
    switch (part) {
        case 'B': field = &route.bridge; break;
        case 'L': field = &route.link; break;
        case 'G': field = &route.gateway; break;
        case 'P': field = &route.pushwheel; break;
        case 'C': field = &route.channel; break;
        case 'E': field = &route.ethernetStation; break;
        case 'M': {
            if (path.size() - (at + 3) < 2) return false;
            const std::string_view module = path.substr(at + 3, 2);
            // A module the list does not have reads as none.
            route.module = module == "KA" || module == "KT" || module == "RM" ? std::string(module) : kNoChoice;
            at += 5;
            return true;
        }
        default: return false;
    }
    // With no digits after the colon the field becomes empty and the route goes on: "/B:/C:2"
    // clears bridge and sets channel to 2.
    at += 3;
    *field = Digits(path, at);
    return true;
}

}  // namespace

std::string PLCTypeCode(std::string_view deviceType) {
    static constexpr std::pair<std::string_view, const char*> kCodes[] = {
        {"PLC-2", "PLC2"}, {"PLC-3", "PLC3"}, {"PLC-5", "PLC5"}, {"PLC5-250", "PLC5250"}, {"SLC-500", "SLC500"}};
    for (const auto& [type, code] : kCodes) {
        if (type == deviceType) return code;
    }
    return std::string();
}

std::string BuildDeviceAddress(const DeviceRoute& route, std::string_view deviceType) {
    ab::DeviceAddressFields fields;
    fields.connection = IsNone(route.connection) ? std::string() : route.connection;
    fields.bridge = route.bridge;
    fields.link = route.link;
    fields.gateway = route.gateway;
    fields.pushwheel = route.pushwheel;
    fields.module = IsNone(route.module) ? std::string() : route.module;
    fields.channel = route.channel;
    fields.ethernetStation = route.ethernetStation;
    fields.ka = route.ka;
    fields.station = route.station;
    fields.plcType = PLCTypeCode(deviceType);
    return ab::FormatDeviceAddress(fields);
}

void ParseDeviceAddress(std::string_view stored, DeviceRoute& route) {
    const std::string text = Trimmed(stored);
    if (text.empty()) return;
    const std::size_t comma = text.find(',');
    // Without a comma the count is npos, which makes the whole text the path.
    const std::string_view path = std::string_view(text).substr(0, comma);
    std::size_t at = 0;
    if (path.size() > 2 && path.substr(0, 3) == "AB:") {
        at = 3;
        // A connection the dialog does not know keeps the field; the route after it then reads nothing.
        for (const char* connection : {"DF1MASTER", "PIGATEWAY", "OFFLINK", "LOCAL"}) {
            if (path.substr(at).starts_with(connection)) {
                route.connection = connection;
                at += std::string_view(connection).size();
                break;
            }
        }
    } else {
        // A text without "AB:" still has its route read, from the first character on.
        route.connection = kNoChoice;
    }
    while (at < path.size() && path[at] == ' ') ++at;
    // For "AB:LOCAL/C:2,12,PLC5" the path is "AB:LOCAL/C:2": `at` is 8 after LOCAL, "/C:" takes it
    // to 11 and the digit to 12, the end of the path. The station is then "12", ended by the
    // second comma.
    while (ReadRoutePart(path, at, route)) {
    }
    if (comma != std::string::npos) {
        std::size_t station = comma + 1;
        while (station < text.size() && text[station] == ' ') ++station;
        route.station = Digits(text, station);
    }
}

}  // namespace qy::wenlowcfg
