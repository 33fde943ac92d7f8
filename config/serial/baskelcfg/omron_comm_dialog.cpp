/*
 * Describes the Baskel serial settings to the shared serial resource dialog, mostly as data.
 * CommLayout gathers the controls, the stored value behind each radio button, the defaults, the
 * tooltips and the rules, and both constructors pass it to the base class.
 * CheckOmronSerialSettings yields a code from 1 to 6, and the rule with that code names the
 * messages and the repair, so a new check needs a code, a rule and two texts in the string table.
 */
#include "config/serial/baskelcfg/omron_comm_dialog.h"

#include <algorithm>
#include <array>
#include <limits>

#include "config/framework/dialog/record_values.h"
#include "config/serial/baskelcfg/omron_device_dialog.h"

namespace qy::baskelcfg {
namespace {

using namespace comm_control;
using cfg::CommSettings;

// WS_GROUP on the first button of each set starts a new radio group; without it, choosing a
// data-bits button would clear the parity choice.
ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(140, "Baskel Host Link Comm Configuration")
        .Label("Comm Name")
        .Edit(kName)
        .Label("Comm Port")
        .DropList(kPort, ui::CBS_SORT, {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"})
        .Label("Baud Rate")
        .DropList(kBaudRate, 0, {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"})
        .GroupBox("Parity")
        .Radio(kParityNone, "None", ui::WS_GROUP)
        .Radio(kParityOdd, "Odd")
        .Radio(kParityEven, "Even")
        .GroupBox("Data Bits")
        .Radio(kDataSeven, "7", ui::WS_GROUP)
        .Radio(kDataEight, "8")
        .GroupBox("Stop Bits")
        .Radio(kStopOne, "1", ui::WS_GROUP)
        .Radio(kStopTwo, "2")
        .Label("Timeout (msec)")
        .Edit(kTimeout, ui::ES_NUMBER)
        .OkCancel()
        .Build();
}

// Codes start at 1 and the message blocks at their first number, hence the minus 1: code 3 gives
// refusal 2013 and repair notice 2003. A code of 0 means no error and must not get a rule.
cfg::SerialCheckRule Rule(int code, void (*repair)(CommSettings&)) {
    return {code, {comm_message::kRefusedFirst + static_cast<UINT>(code) - 1},
            {comm_message::kRepairedFirst + static_cast<UINT>(code) - 1}, repair};
}

cfg::SerialResourceLayout CommLayout() {
    using Kind = cfg::SerialChoice::Kind;
    cfg::SerialResourceLayout layout;
    layout.dialogTemplate = CommTemplate();
    layout.nameControl = kName;
    layout.portControl = kPort;
    layout.baudControl = kBaudRate;
    layout.nameMaxChars = cfg::kMaxRecordName;
    // The values follow the button order of the template, None, Odd, Even, and the last number
    // equals the matching entry in defaults below.
    layout.parity = {Kind::Radio, kParityNone, {0, 1, 2}, {}, 2};
    layout.dataBits = {Kind::Radio, kDataSeven, {7, 8}, {}, 7};
    // The stored value is a code and not a number of bits: 0 is one stop bit and 2 is two, as in
    // the Win32 DCB. Code 1, one and a half there, has no button and is refused by the check.
    layout.stopBits = {Kind::Radio, kStopOne, {0, 2}, {}, 2};
    layout.timeout = {kTimeout, false, std::pair<long long, long long>{0, std::numeric_limits<int>::max()}};
    layout.defaultName = "New Resource";
    // These are the same values the repairs below put in, and together they pass the check.
    layout.defaults = {"COM1", 9600, 2, 7, 2, 1000};
    layout.tools = {{kName, 1004},       {kPort, 1005},      {kBaudRate, 1006},  {kTimeout, 1007},
                    {kParityNone, 1008}, {kParityOdd, 1008}, {kParityEven, 1008}, {kDataSeven, 1009},
                    {kDataEight, 1009},  {kStopOne, 1015},   {kStopTwo, 1015}};
    layout.nameRequired = {kNameRequired, ui::MB_ICONWARNING};
    layout.check = [](const CommSettings& s) { return static_cast<int>(CheckOmronSerialSettings(s)); };
    // Each repair sets a value that passes the test which failed, so checking again can only give
    // a later code or 0.
    layout.rules = {
        Rule(1, [](CommSettings& s) { s.port = "COM1"; }),   Rule(2, [](CommSettings& s) { s.baudRate = 9600; }),
        Rule(3, [](CommSettings& s) { s.parity = 2; }),      Rule(4, [](CommSettings& s) { s.dataBits = 7; }),
        Rule(5, [](CommSettings& s) { s.stopBits = 2; }),    Rule(6, [](CommSettings& s) { s.timeout = 1000; }),
    };
    return layout;
}

}  // namespace

WORD CheckOmronSerialSettings(const CommSettings& s) {
    static constexpr std::array<const char*, 9> kPorts{"COM1", "COM2", "COM3", "COM4", "COM5",
                                                       "COM6", "COM7", "COM8", "COM9"};
    static constexpr std::array<int, 8> kBauds{300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
    // The first failure decides the code: "COM10" at 115200 baud gives 1, and the baud rate is
    // reported only once the port is right. The port must match exactly, so "com1" is refused too.
    if (std::find(kPorts.begin(), kPorts.end(), s.port) == kPorts.end()) return 1;
    if (std::find(kBauds.begin(), kBauds.end(), s.baudRate) == kBauds.end()) return 2;
    if (s.parity < 0 || s.parity > 2) return 3;
    if (s.dataBits < 7 || s.dataBits > 8) return 4;
    if (s.stopBits != 0 && s.stopBits != 2) return 5;
    if (s.timeout < 0) return 6;
    return 0;
}

COmronCommDlg::COmronCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : SerialResourceDialog(CommLayout(), library, database.Manager(), database.GenericResource(), std::nullopt) {}

COmronCommDlg::COmronCommDlg(const std::string& resource, const cfg::DialogLibrary& library,
                             cfg::ConfigDatabase& database)
    : SerialResourceDialog(CommLayout(), library, database.Manager(), database.GenericResource(), resource) {}

}  // namespace qy::baskelcfg
