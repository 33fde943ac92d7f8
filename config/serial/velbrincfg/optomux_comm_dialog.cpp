/*
 * Describes the Optomux serial resource dialog to the shared base as data, with no parsing or
 * formatting of its own. CommLayout supplies the controls, defaults and message numbers, a check
 * that turns settings into a code, and a rule for each code from 1 to 6. A rule joins the code to
 * the message for refused input, the message for a repaired stored value, and the repair itself.
 */
#include "config/serial/velbrincfg/optomux_comm_dialog.h"

#include "config/framework/dialog/record_values.h"
#include "servers/serial/velbrin/protocol/optomux_device_settings.h"

namespace qy::velbrincfg {
namespace {

using namespace comm_control;
using cfg::CommSettings;

ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(140, "Optomux Comm Configuration")
        .Label("Name")
        .Edit(kName)
        .Label("Port")
        .DropList(kPort, 0, {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"})
        .Label("Baud Rate")
        .DropList(kBaudRate, 0, {"300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
        .Label("Timeout (msec)")
        .Edit(kTimeout, ui::ES_NUMBER)
        .OkCancel()
        .Build();
}

cfg::SerialResourceLayout CommLayout() {
    using Kind = cfg::SerialChoice::Kind;
    using namespace comm_message;
    cfg::SerialResourceLayout layout;
    layout.dialogTemplate = CommTemplate();
    layout.nameControl = kName;
    layout.portControl = kPort;
    layout.baudControl = kBaudRate;
    layout.nameMaxChars = cfg::kMaxRecordName;
    // Parity, data bits and stop bits have no control, hence control number 0 and empty lists; the
    // last member is the fixed value. These values (0, 8, 0) also appear in the defaults and in
    // the repairs of rules 3 to 5, and must match there.
    layout.parity = {Kind::Fixed, 0, {}, {}, 0};
    layout.dataBits = {Kind::Fixed, 0, {}, {}, 8};
    layout.stopBits = {Kind::Fixed, 0, {}, {}, 0};
    // Unsigned as typed; the check refuses what the signed settings text cannot carry.
    layout.timeout = {kTimeout, false, std::nullopt};
    layout.defaultName = "New Serial Resource";
    // In order: port, baud rate, parity, data bits, stop bits and time-out in milliseconds. The
    // repairs below return to these same values.
    layout.defaults = {"COM1", 9600, 0, 8, 0, 1000};
    layout.tools = {{kName, 1004}, {kPort, 1005}, {kBaudRate, 1006}, {kTimeout, 1007}};
    layout.nameRequired = {kNameRequired};
    layout.unparsable = {kUnparsable};
    // The server's own check does the judging, so the dialog follows its limits. Its code is
    // converted to int to match the numbers that open the rules.
    layout.check = [](const CommSettings& s) {
        return static_cast<int>(optomux::CheckOptomuxSerialSettings(s.port, static_cast<DWORD>(s.baudRate), s.parity,
                                                                    s.dataBits, s.stopBits,
                                                                    static_cast<DWORD>(s.timeout)));
    };
    // Rules 3 to 5 have no refusal message because the user cannot enter those settings; only
    // stored text can bring them in. Code 4, for example, goes with kDataBitsRepaired and sets the
    // data bits to 8. A repair has to produce a value the check accepts.
    layout.rules = {
        {1, {kPortRefused}, {kPortRepaired}, [](CommSettings& s) { s.port = "COM1"; }},
        {2, {kBaudRefused}, {kBaudRepaired}, [](CommSettings& s) { s.baudRate = 9600; }},
        {3, {}, {kParityRepaired}, [](CommSettings& s) { s.parity = 0; }},
        {4, {}, {kDataBitsRepaired}, [](CommSettings& s) { s.dataBits = 8; }},
        {5, {}, {kStopBitsRepaired}, [](CommSettings& s) { s.stopBits = 0; }},
        {6, {kTimeoutRefused}, {kTimeoutRepaired}, [](CommSettings& s) { s.timeout = 1000; }},
    };
    return layout;
}

}  // namespace

// The closing nullopt marks a new resource; the other constructor passes the name of the one to
// edit.
COptomuxCommDlg::COptomuxCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : SerialResourceDialog(CommLayout(), library, database.Manager(), database.GenericResource(), std::nullopt) {}

COptomuxCommDlg::COptomuxCommDlg(const std::string& resource, const cfg::DialogLibrary& library,
                                 cfg::ConfigDatabase& database)
    : SerialResourceDialog(CommLayout(), library, database.Manager(), database.GenericResource(), resource) {}

}  // namespace qy::velbrincfg
