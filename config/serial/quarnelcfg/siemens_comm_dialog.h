#pragma once
// CSiemensCommDialog: the S5 communication-resource dialog (template 140) on the serial resource dialog base:
// name, port, baud rate, parity, data bits and stop bits as radio groups, and a time-out of 0 to 30000 ms.
#include "config/framework/config_database.h"
#include "config/framework/dialog/serial_resource_dialog.h"

namespace qy::cfg::quarnel {

enum CommControl : int {
    kResourceName = 24,
    kPort = 25,
    kBaudRate = 26,
    kParityNone = 27,
    kParityOdd = 1405,
    kParityEven = 1406,
    kDataSeven = 28,
    kDataEight = 1412,
    kStopOne = 29,
    kStopOneAndHalf = 1408,
    kStopTwo = 1409,
    kTimeout = 33,
};

class CSiemensCommDialog : public SerialResourceDialog {
public:
    CSiemensCommDialog(const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request);
};

}  // namespace qy::cfg::quarnel
