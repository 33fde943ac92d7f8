#pragma once
// CKembrelCommDialog: the Mitsubishi communication-resource dialog (template 140) on the serial resource
// dialog base: name, port, baud rate, time-out, and parity, data bits and stop bits as drop lists. Stored
// values are repaired silently when it opens and checked on OK (CheckMitsubishiCommSettings), each refusal
// with the check's text.
#include <string_view>

#include "config/framework/comm_settings.h"
#include "config/framework/config_database.h"
#include "config/framework/dialog/serial_resource_dialog.h"

namespace qy::cfg::kembrel {

enum CommControl : int {
    kResourceName = 10017,
    kPort = 10018,
    kBaudRate = 10019,
    kTimeout = 10020,
    kParity = 10021,
    kDataBits = 10022,
    kStopBits = 10023,
};

// 0, or the first refused value's code in this order: port not COM1-COM9 (32896), baud rate not one of the
// list's eight (32897), parity outside 0-2 (32898), data bits not 7 or 8 (32899), stop-bit code outside 0-2
// (32900), time-out outside 0-999999 (32901). With repair each refused value is replaced (COM1, 9600, 0, 7
// bits, code 1, 1000) and checking goes on.
DWORD CheckMitsubishiCommSettings(CommSettings& settings, bool repair);

class CKembrelCommDialog : public SerialResourceDialog {
public:
    CKembrelCommDialog(const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request);
};

}  // namespace qy::cfg::kembrel
