/*
 * Describes the S5 communication-resource dialog as data and leaves its behaviour to the
 * SerialResourceDialog base. One function builds the controls, the other tells the base which
 * control holds which setting, with its limits, fallbacks and defaults; the constructor hands both
 * over with the database. The two must agree on control numbers and on the order of the radio
 * buttons.
 */
#include "config/serial/quarnelcfg/siemens_comm_dialog.h"

#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/serial_lists.h"
#include "config/serial/quarnelcfg/quarnelcfg_strings.h"

namespace qy::cfg::quarnel {
namespace {

// WS_GROUP marks the first button of each radio group, and the buttons after it belong to that
// group by their position here. Their numbers are not consecutive (27, 1405, 1406), so moving a
// button changes which value it stands for.
ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(140, "Siemens Comm Configuration")
        .Label("Name:")
        .Edit(kResourceName)
        .Label("Port:")
        .DropList(kPort, 0, ComPortEntries())
        .Label("Baud rate:")
        .DropList(kBaudRate, 0, BaudRateEntries())
        .GroupBox("Parity")
        .Radio(kParityNone, "None", ui::WS_GROUP)
        .Radio(kParityOdd, "Odd")
        .Radio(kParityEven, "Even")
        .GroupBox("Data bits")
        .Radio(kDataSeven, "7", ui::WS_GROUP)
        .Radio(kDataEight, "8")
        .GroupBox("Stop bits")
        .Radio(kStopOne, "1", ui::WS_GROUP)
        .Radio(kStopOneAndHalf, "1.5")
        .Radio(kStopTwo, "2")
        .Label("Timeout:")
        .Edit(kTimeout)
        .OkCancel()
        .Build();
}

SerialResourceLayout CommLayout() {
    SerialResourceLayout layout;
    layout.dialogTemplate = CommTemplate();
    layout.nameControl = kResourceName;
    layout.portControl = kPort;
    layout.baudControl = kBaudRate;
    layout.nameMaxChars = 256;
    // Four characters fit COM1 to COM9, and five below fit a rate such as 19200.
    layout.portMaxChars = 4;
    layout.baudMaxChars = 5;
    layout.listMiss = SerialResourceLayout::ListMiss::Keep;
    // The values follow the button order None, Odd, Even. A stored value outside them falls back
    // to 2, Even.
    layout.parity = {SerialChoice::Kind::Radio, kParityNone, {0, 1, 2}, {}, 2};
    // 7 data bits is the first button; any other stored value shows (and writes) 8.
    layout.dataBits = {SerialChoice::Kind::Radio, kDataSeven, {7, 8}, {}, 8};
    layout.stopBits = {SerialChoice::Kind::Radio, kStopOne, {0, 1, 2}, {}, 0};
    layout.timeout = {kTimeout, false, std::pair<long long, long long>{0, 30000}};
    layout.defaultName = "New Resource";
    // In order: port, baud rate, parity (2, Even), data bits, stop bits (0, the button "1") and
    // time-out.
    layout.defaults = {"COM1", 9600, 2, 8, 0, 0};
    layout.tools = {{kResourceName, text::kTipResourceName}, {kBaudRate, text::kTipBaudRate}};
    // The later buttons of a group share the help topic of its first button.
    layout.helpTopics = {{kParityOdd, kParityNone}, {kParityEven, kParityNone}, {kDataEight, kDataSeven},
                         {kStopOneAndHalf, kStopOne}, {kStopTwo, kStopOne}};
    return layout;
}

}  // namespace

CSiemensCommDialog::CSiemensCommDialog(const DialogLibrary& library, ConfigDatabase& database,
                                       const RecordDialogRequest& request)
    : SerialResourceDialog(CommLayout(), library, database.Manager(), database.GenericResource(),
                           ExistingRecordName(request)) {}

}  // namespace qy::cfg::quarnel
