#pragma once
// The machine's serial devices, which the registry file store presents under HKEY_LOCAL_MACHINE
// "HARDWARE\DEVICEMAP\SERIALCOMM" as the operating system of the original platform does: one REG_SZ value
// per device, its name and data the device path, so that a port list built from that key offers each
// device by the path a serial port opens. They are shown, never written to the registry file; a value the
// file holds under the same name (a "COMn" mapping) wins.
#include <string>
#include <vector>

namespace qy {

// The paths of the serial devices in folder: entries named ttyS<n>, ttyUSB<n> or ttyACM<n> (n digits), ttyS
// first, then ttyUSB, then ttyACM, each by number. With a uartFolder ("/sys/class/tty"), a ttyS<n> whose
// "<uartFolder>/ttyS<n>/type" reads 0 has no port behind it and is left out.
std::vector<std::string> SerialDevicePaths(const std::string& folder, const std::string& uartFolder);

// The folder the registry scans: $QY_SERIAL_DEVICES, else "/dev" (then with "/sys/class/tty" for the
// ports' types); UseSerialDeviceFolder overrides it for this process ("" returns to the default). The
// registry's file store re-reads its file after a change.
std::string SerialDeviceFolder();
void UseSerialDeviceFolder(const std::string& folder);
// The serial devices of SerialDeviceFolder.
std::vector<std::string> MachineSerialDevices();

// One REG_SZ value under SERIALCOMM: the device path (its name) and the port name a list offers (its data:
// "COMn" for a mapping, the path itself for a presented device).
struct SerialCommValue {
    std::string device;
    std::string port;
};
// The REG_SZ values under HKEY_LOCAL_MACHINE "HARDWARE\DEVICEMAP\SERIALCOMM" in the registry's order,
// what a port list offers; values too long for any real path (over 4095 bytes) are skipped.
std::vector<SerialCommValue> SerialCommValues();

}  // namespace qy
