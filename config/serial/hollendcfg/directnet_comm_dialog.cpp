/*
 * Describes the DirectNET communication dialog as data and leaves running it to the serial
 * resource base. CommTemplate lays out the controls, CommLayout ties them to limits, defaults,
 * tips and messages, and the constructor hands the result to the base with the database objects.
 * Validity is decided by the shared settings check, whose result codes are matched to message
 * rules here, so codes, rules and string numbers have to change together.
 */
#include "config/serial/hollendcfg/directnet_comm_dialog.h"

#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/serial_lists.h"
#include "config/serial/hollendcfg/directnet_config_checks.h"
#include "config/serial/hollendcfg/hollendcfg_strings.h"

namespace qy::cfg::hollend {
namespace {

// WS_GROUP stands on the first radio button only, which makes None and Odd one exclusive set. A
// further parity button belongs right after them, without that style.
ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(140, "DirectNET Comm Configuration")
        .Label("Name")
        .Edit(kResourceName)
        .Label("Port")
        .DropList(kPort, 0, ComPortEntries())
        .Label("Baud Rate")
        .DropList(kBaudRate, 0, BaudRateEntries())
        .GroupBox("Parity")
        .Radio(kParityNone, "None", ui::WS_GROUP)
        .Radio(kParityOdd, "Odd")
        .Label("Timeout (msec)")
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
    layout.listMiss = SerialResourceLayout::ListMiss::Keep;
    layout.parity = {SerialChoice::Kind::Radio, kParityNone, {0, 1}, {}, 1};
    // Data bits and the stop-bit code have no control in the template. They are fixed at 8 and 0,
    // the only values the check accepts.
    layout.dataBits = {SerialChoice::Kind::Fixed, 0, {}, {}, 8};
    layout.stopBits = {SerialChoice::Kind::Fixed, 0, {}, {}, 0};
    layout.timeout = {kTimeout, true, std::pair<long long, long long>{0, 65535}};
    layout.defaultName = "New Resource";
    layout.defaults = {"COM1", 19200, 1, 8, 0, 1000};
    layout.tools = {{kResourceName, text::kTipResourceName}, {kPort, text::kTipPort},
                    {kBaudRate, text::kTipBaudRate},         {kTimeout, text::kTipTimeout},
                    {kParityNone, text::kTipParity},         {kParityOdd, text::kTipParity}};
    layout.nameRequired = {text::kNameRequired, ui::MB_ICONWARNING};
    layout.check = [](const CommSettings& s) {
        return CheckDirectNETCommSettings(s.port, s.baudRate, s.parity, s.dataBits, s.stopBits, s.timeout);
    };
    // Codes 1 to 3 are port, baud rate and parity. Codes 4 and 5 concern the two fixed values, and
    // 6 a time-out below the range set above. A refused baud rate, code 2, shows string
    // kCommCheckBase + 2.
    for (int code = 1; code <= 3; ++code) {
        layout.rules.push_back({code, {text::kCommCheckBase + static_cast<UINT>(code), ui::MB_OK}, {}, nullptr});
    }
    return layout;
}

}  // namespace

CDirectNETCommDialog::CDirectNETCommDialog(const DialogLibrary& library, ConfigDatabase& database,
                                           const RecordDialogRequest& request)
    : SerialResourceDialog(CommLayout(), library, database.Manager(), database.GenericResource(),
                           ExistingRecordName(request)) {}

}  // namespace qy::cfg::hollend
