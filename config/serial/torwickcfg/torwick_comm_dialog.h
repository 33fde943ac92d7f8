#pragma once
// CTorwickCommDlg: the communication-resource dialog of Torwickcfg (template 140) on the serial resource
// dialog base, storing the server's colon form "<port>:<baud rate>:Even:<data bits>:<stop-bit code>": the line
// is always even parity (the parity shown is the stored word, the one written always "Even"); data bits and
// stop bits are shown as stored and written back unchanged. The form has no time-out.
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/serial_resource_dialog.h"

namespace qy::torwickcfg {

namespace comm_control {
enum : int { kName = 1100, kPort = 1401, kBaudRate = 1402, kParity = 1412, kDataBits = 1413, kStopBits = 1414 };
}

class CTorwickCommDlg : public cfg::SerialResourceDialog {
public:
    CTorwickCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    CTorwickCommDlg(const std::string& resource, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);

protected:
    // The stored text's fields in order; a field the text lacks or cannot give keeps its default.
    bool ParseSettings(const std::string& text, cfg::CommSettings& settings) const override;
    bool FormatSettings(const cfg::CommSettings& settings, std::string& text) const override;
};

}  // namespace qy::torwickcfg
