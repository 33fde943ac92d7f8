#pragma once
// COmronCommDlg: the communication-resource dialog of Baskelcfg (template 140) on the serial resource dialog
// base: a name, a port, a baud rate, parity, data bits, stop bits and a time-out. The time-out is 0 to
// 2147483647 ms everywhere (the edit, the check, the message): the settings text carries it signed. Stored
// values the check refuses are repaired with one notice each; a text that does not parse gives the defaults
// (never fields left as they were).
#include <optional>
#include <string>

#include "config/framework/comm_settings.h"
#include "config/framework/config_database.h"
#include "config/framework/dialog/serial_resource_dialog.h"

namespace qy::baskelcfg {

namespace comm_control {
enum : int {
    kName = 1017,
    kPort = 1022,
    kBaudRate = 1029,
    kParityNone = 1023,
    kParityOdd = 1034,
    kParityEven = 1024,
    kDataSeven = 1005,
    kDataEight = 1006,
    kStopOne = 1003,
    kStopTwo = 1004,
    kTimeout = 1030,
};
}

// The library's message numbers of the resource dialog: a repair notice and a refusal per check code.
namespace comm_message {
inline constexpr UINT kRepairedFirst = 2001;  // + code - 1
inline constexpr UINT kRefusedFirst = 2011;   // + code - 1
}

// 1 port not "COM1" to "COM9"; 2 baud rate not 300, 600, 1200, 2400, 4800, 9600, 19200 or 38400; 3 parity
// outside 0-2; 4 data bits outside 7-8; 5 stop-bit code neither 0 nor 2; 6 a negative time-out; else 0.
WORD CheckOmronSerialSettings(const cfg::CommSettings& settings);

class COmronCommDlg : public cfg::SerialResourceDialog {
public:
    COmronCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    COmronCommDlg(const std::string& resource, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
};

}  // namespace qy::baskelcfg
