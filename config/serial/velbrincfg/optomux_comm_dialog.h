#pragma once
// COptomuxCommDlg: the communication-resource dialog of Velbrincfg (template 140) on the serial resource
// dialog base: a name, a port, a baud rate and a time-out; the line is always no parity, 8 data bits, one
// stop bit. Stored values the server's serial check refuses are repaired with one notice each; a time-out
// above 2147483647 ms, which the settings text would carry as a negative number, is refused.
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/serial_resource_dialog.h"

namespace qy::velbrincfg {

namespace comm_control {
enum : int { kName = 1017, kPort = 2008, kBaudRate = 2007, kTimeout = 1018 };
}

// The library's message numbers of the resource dialog.
namespace comm_message {
enum : UINT {
    kUnparsable = 2001,
    kPortRepaired,
    kBaudRepaired,
    kParityRepaired,
    kDataBitsRepaired,
    kStopBitsRepaired,
    kTimeoutRepaired,
    kPortRefused = 2011,
    kBaudRefused,
    kTimeoutRefused,
    kNameRequired = 2020,
};
}

class COptomuxCommDlg : public cfg::SerialResourceDialog {
public:
    COptomuxCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    COptomuxCommDlg(const std::string& resource, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
};

}  // namespace qy::velbrincfg
