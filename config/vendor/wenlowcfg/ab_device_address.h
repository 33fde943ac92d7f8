#pragma once
// The device address text as the device dialog keeps it: the route fields, built into the text the server
// hands to RSLinx ("AB:LOCAL/C:2,12,PLC5") and read back from a stored one. Pure functions.
#include <optional>
#include <string>
#include <string_view>

namespace qy::wenlowcfg {

inline constexpr const char* kNoChoice = "- none -";

// The dialog's fields of a device address: the connection and module as the lists show them ("- none -"
// for none).
struct DeviceRoute {
    std::string connection = "LOCAL";
    std::string bridge, link, gateway, pushwheel;
    std::string module = kNoChoice;
    std::string channel, ethernetStation;
    bool ka = false;
    std::string station;
    bool operator==(const DeviceRoute&) const = default;
};

// The PLC type code of a device type of the list: "PLC-5" gives "PLC5", ...; empty for any other text.
std::string PLCTypeCode(std::string_view deviceType);

// "AB:<connection>" (none for "- none -" or empty), the route parts that are not empty, "/KA", then
// ",<station>,<PLC type code>".
std::string BuildDeviceAddress(const DeviceRoute& route, std::string_view deviceType);

// Reads a stored text (blanks trimmed, any case) into route; an empty text changes nothing. The path is the
// text before the first comma: after "AB:" and a known connection, "/B:", "/L:", "/G:", "/P:", "/C:", "/E:"
// with the digits after them, "/M:" with "KT", "KA" or "RM", and "/KA", until a part that is not one of
// these, or is cut short, ends it (what was not read keeps its value). The station is the digits after the
// first comma (blanks before them skipped). Nothing is read past the text's end.
void ParseDeviceAddress(std::string_view text, DeviceRoute& route);

}  // namespace qy::wenlowcfg
