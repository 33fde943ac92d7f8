#pragma once
// CDirectNETCommDialog: the DirectNET communication-resource dialog (template 140) on the serial resource
// dialog base: name, port, baud rate, odd or no parity and time-out; 8 data bits and one stop bit always.
#include <optional>
#include <string>

#include "config/framework/dialog/serial_resource_dialog.h"
#include "config/framework/config_database.h"

namespace qy::cfg::hollend {

enum CommControl : int {
    kResourceName = 1017,
    kPort = 1022,
    kBaudRate = 1029,
    kParityNone = 1023,
    kParityOdd = 1034,
    kTimeout = 1030,
};

class CDirectNETCommDialog : public SerialResourceDialog {
public:
    CDirectNETCommDialog(const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request);
};

}  // namespace qy::cfg::hollend
