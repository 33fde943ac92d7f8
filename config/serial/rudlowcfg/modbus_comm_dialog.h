#pragma once
// The Modbus communication-resource dialog (template 140): a serial resource of the Modbus server with
// port, baud rate, parity, data bits, stop bits and read interval, stored as the communication settings
// text. A baud rate that no entry stands for (a stored one the list lacks) must be chosen before OK writes:
// it would otherwise be stored as 0.
#include <optional>
#include <string>

#include "config/framework/dialog/serial_resource_dialog.h"

namespace qy::cfg::rudlow {

// Control ids of the template.
enum CommControl : int {
    kCommName = 1100,
    kCommPort = 1101,
    kParityNone = 1102,
    kParityOdd = 1103,
    kParityEven = 1111,
    kStopOne = 1104,
    kStopOneAndHalf = 1105,
    kStopTwo = 1106,
    kCommBaud = 1107,
    kReadInterval = 1108,
    kDataSeven = 1109,
    kDataEight = 1110,
};

class CModbusCommDlg : public SerialResourceDialog {
public:
    // A new resource.
    CModbusCommDlg(const DialogLibrary& library, const IManager& manager, const IGenericResource& resources);
    // The existing resource of that name.
    CModbusCommDlg(const std::string& name, const DialogLibrary& library, const IManager& manager,
                   const IGenericResource& resources);
};

}  // namespace qy::cfg::rudlow
