/*
 * Describes a serial-line dialog as data and leaves running it to SerialResourceDialog. One
 * function builds the controls, and a second ties them to stored values, defaults, help topics and
 * refusal messages. Both constructors pass the same layout and differ in the last argument:
 * nullopt for a new resource, the name for an existing one. The layout's check answers 0 or a
 * refusal code, and the rules table turns that code into a message, so a new code needs a row
 * there too.
 */
#include "config/serial/rudlowcfg/modbus_comm_dialog.h"

#include "config/serial/rudlowcfg/rudlow_strings.h"
#include "framework/managers/comm_rs232_mgr.h"

namespace qy::cfg::rudlow {
namespace {

// The codes of the resource check's refusals.
constexpr int kReadIntervalCheck = 1;
constexpr int kPortCheck = 2;

// WS_GROUP on the first button of a set starts a new radio group, so choosing a parity does not
// clear the data bits. The baud list is left unsorted because text order would put "115200" before
// "300".
ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(140, "Modbus Comm Configuration")
        .Label("Comm Name:")
        .Edit(kCommName)
        .Label("Comm Port:")
        .DropList(kCommPort, ui::CBS_SORT | ui::CBS_UPPERCASE,
                  {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"})
        .Label("Baud Rate:")
        .DropList(kCommBaud, 0,
                  {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600",
                   "115200", "128000", "256000"})
        .Label("Read Interval (msec):")
        .Edit(kReadInterval)
        .GroupBox("Parity")
        .Radio(kParityNone, "None", ui::WS_GROUP)
        .Radio(kParityOdd, "Odd")
        .Radio(kParityEven, "Even")
        .GroupBox("Data Bits")
        .Radio(kDataSeven, "7", ui::WS_GROUP)
        .Radio(kDataEight, "8")
        .GroupBox("Stop Bits")
        .Radio(kStopOne, "1", ui::WS_GROUP)
        .Radio(kStopOneAndHalf, "1.5")
        .Radio(kStopTwo, "2")
        .OkCancel()
        .Build();
}

SerialResourceLayout CommLayout() {
    SerialResourceLayout layout;
    layout.dialogTemplate = CommTemplate();
    layout.nameControl = kCommName;
    layout.portControl = kCommPort;
    layout.baudControl = kCommBaud;
    layout.nameMaxChars = 256;
    layout.portMaxChars = 256;
    // The values follow the buttons in template order: None 0, Odd 1, Even 2.
    layout.parity = {SerialChoice::Kind::Radio, kParityNone, {0, 1, 2}, {}, 0};
    layout.dataBits = {SerialChoice::Kind::Radio, kDataSeven, {7, 8}, {}, 8};
    // These are codes, not bit counts: 0 stands for 1 stop bit, 1 for 1.5 and 2 for 2.
    layout.stopBits = {SerialChoice::Kind::Radio, kStopOne, {0, 1, 2}, {}, 0};
    layout.timeout = {kReadInterval, true, std::nullopt};
    layout.defaultName = "New Resource";
    layout.defaults = {"COM1", 9600, 0, 8, 0, 1000};
    layout.tools = {{kCommName, 1004},   {kCommPort, 1005},   {kParityNone, 1006}, {kParityOdd, 1007},
                    {kParityEven, 1008}, {kStopOne, 1009},    {kStopOneAndHalf, 1010}, {kStopTwo, 1011},
                    {kCommBaud, 1012},   {kReadInterval, 1013}, {kDataSeven, 1014}, {kDataEight, 1015}};
    // Each radio button's pop-up is its group's first.
    layout.helpTopics = {{kParityOdd, kParityNone}, {kParityEven, kParityNone}, {kStopOneAndHalf, kStopOne},
                         {kStopTwo, kStopOne},      {kDataEight, kDataSeven}};
    layout.portRequired = {string_id::kChoosePort, ui::MB_ICONEXCLAMATION};
    layout.baudRequired = {string_id::kChooseBaudRate, ui::MB_ICONEXCLAMATION};
    // What the server's own reading of the line refuses (the device would then not load): a negative read
    // interval, a port name longer than it reads.
    layout.check = [](const CommSettings& settings) {
        // Formats the settings and parses the result back; both steps must succeed for the answer
        // 0.
        std::string text;
        CCommRS232Mgr::Settings line;
        if (FormatCommSettings(settings, text) && CCommRS232Mgr::ParseSettings(text, line)) return 0;
        // The failed round trip gives no reason, so it is inferred here. A negative interval is
        // blamed first: with -5 and an overlong port name the answer is 1, and the port is
        // reported once the interval is corrected.
        return settings.timeout < 0 ? kReadIntervalCheck : kPortCheck;
    };
    layout.rules = {{kReadIntervalCheck, {string_id::kReadIntervalRefused, ui::MB_ICONEXCLAMATION}, {}, nullptr},
                    {kPortCheck, {string_id::kPortRefused, ui::MB_ICONEXCLAMATION}, {}, nullptr}};
    return layout;
}

}  // namespace

CModbusCommDlg::CModbusCommDlg(const DialogLibrary& library, const IManager& manager,
                               const IGenericResource& resources)
    : SerialResourceDialog(CommLayout(), library, manager, resources, std::nullopt) {}

CModbusCommDlg::CModbusCommDlg(const std::string& name, const DialogLibrary& library, const IManager& manager,
                               const IGenericResource& resources)
    : SerialResourceDialog(CommLayout(), library, manager, resources, name) {}

}  // namespace qy::cfg::rudlow
