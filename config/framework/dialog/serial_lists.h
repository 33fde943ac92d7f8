#pragma once
// The entries of the serial libraries' port and baud-rate lists that most of their resource dialogs share.
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/serial_devices.h"

namespace qy::cfg {

// "COM1" to "COM9".
inline std::vector<std::string> ComPortEntries() {
    return {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"};
}

// "300" to "38400".
inline std::vector<std::string> BaudRateEntries() {
    return {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"};
}

// Whether the port is one of ComPortEntries(), exactly.
inline bool IsComPortEntry(std::string_view port) {
    return port.size() == 4 && port.substr(0, 3) == "COM" && port[3] >= '1' && port[3] <= '9';
}

// Whether the port names a device by its path ("/dev/ttyUSB0", a pseudo-terminal): the serial-port manager
// opens it as it is, whatever COMn names the registry maps.
inline bool IsDevicePath(std::string_view port) { return !port.empty() && port.front() == '/'; }

// The device paths the registry's SERIALCOMM key offers (the machine's serial devices, and what the registry
// file maps to a path), in the key's order: what a port list offers after its COMn names. A COMn a value maps
// a device to is left out: the list names COM1-COM9 already, and the libraries' checks refuse any other.
inline std::vector<std::string> DevicePortEntries() {
    std::vector<std::string> paths;
    for (const SerialCommValue& value : SerialCommValues()) {
        if (IsDevicePath(value.port)) paths.push_back(value.port);
    }
    return paths;
}

// Whether the rate is one of BaudRateEntries().
inline bool IsBaudRateEntry(long rate) {
    for (long listed : {300L, 600L, 1200L, 2400L, 4800L, 9600L, 19200L, 38400L}) {
        if (listed == rate) return true;
    }
    return false;
}

}  // namespace qy::cfg
