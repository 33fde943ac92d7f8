/*
 * Describes the dialog to the serial resource base class and checks the values entered in it. One
 * ordered rule table serves both sides: CommLayout hands each rule's code and repair to the base,
 * and CheckMitsubishiCommSettings walks the same table to find the first refused value. The
 * control numbers tie the template, the layout and the tooltips together, so a new control has to
 * be entered in all of them.
 */
#include "config/serial/kembrelcfg/mitsubishi_comm_dialog.h"

#include <algorithm>
#include <array>
#include <functional>

#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/serial_lists.h"
#include "config/serial/kembrelcfg/kembrelcfg_strings.h"

namespace qy::cfg::kembrel {
namespace {

// One checked value. valid only reads the settings, and repair overwrites just the field that
// valid tests, so one rule's repair cannot upset another rule.
struct CommRule {
    DWORD code;
    std::function<bool(const CommSettings&)> valid;
    std::function<void(CommSettings&)> repair;
};

// The order of the entries decides which code is reported when several values are refused. The
// table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::array<CommRule, 6>& CommRules() {
    static const std::array<CommRule, 6> rules{{
        {32896,
         [](const CommSettings& s) { return IsComPortEntry(s.port); },
         [](CommSettings& s) { s.port = "COM1"; }},
        {32897,
         [](const CommSettings& s) { return IsBaudRateEntry(s.baudRate); },
         [](CommSettings& s) { s.baudRate = 9600; }},
        {32898, [](const CommSettings& s) { return s.parity >= 0 && s.parity <= 2; },
         [](CommSettings& s) { s.parity = 0; }},
        {32899, [](const CommSettings& s) { return s.dataBits == 7 || s.dataBits == 8; },
         [](CommSettings& s) { s.dataBits = 7; }},
        {32900, [](const CommSettings& s) { return s.stopBits >= 0 && s.stopBits <= 2; },
         [](CommSettings& s) { s.stopBits = 1; }},
        {32901, [](const CommSettings& s) { return s.timeout >= 0 && s.timeout <= 999999; },
         [](CommSettings& s) { s.timeout = 1000; }},
    }};
    return rules;
}

// The parity, data bits and stop bits lists are unsorted because CommLayout lists their values in
// the same order: "8 bits" is the second entry and 8 the second value there.
ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(140, "Mitsubishi Comm Configuration")
        .Label("Resource Name:")
        .Edit(kResourceName)
        .Label("Comm port:")
        .DropList(kPort, ui::CBS_SORT, ComPortEntries())
        .Label("Baud rate:")
        .DropList(kBaudRate, 0, BaudRateEntries())
        .Label("Timeout (msec):")
        .Edit(kTimeout)
        .Label("Parity:")
        .DropList(kParity, 0, {"None", "Odd", "Even"})
        .Label("Data bits:")
        .DropList(kDataBits, 0, {"7 bits", "8 bits"})
        .Label("Stop bits:")
        .DropList(kStopBits, 0, {"1 bit", "1.5 bits", "2 bits"})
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
    layout.parity = {SerialChoice::Kind::DropList, kParity, {0, 1, 2}, {}, 0};
    layout.dataBits = {SerialChoice::Kind::DropList, kDataBits, {7, 8}, {}, 7};
    layout.stopBits = {SerialChoice::Kind::DropList, kStopBits, {0, 1, 2}, {}, 0};
    layout.timeout = {kTimeout, true, std::pair<long long, long long>{0, 9999999}};
    layout.defaultName = "New Resource";
    layout.defaults = {"COM1", 9600, 0, 7, 0, 1000};
    layout.tools = {{kResourceName, text::kTipResourceName}, {kPort, text::kTipPort},
                    {kParity, text::kTipParity},             {kDataBits, text::kTipDataBits},
                    {kStopBits, text::kTipStopBits},         {kBaudRate, text::kTipBaudRate},
                    {kTimeout, text::kTipTimeout}};
    // The check takes a non-const reference, so it works on a copy; 0 means that every rule
    // accepted the settings.
    layout.check = [](const CommSettings& settings) {
        CommSettings checked = settings;
        return static_cast<int>(CheckMitsubishiCommSettings(checked, false));
    };
    for (const CommRule& rule : CommRules()) {
        // Repaired silently when a stored resource opens; refused with the check's text on OK.
        layout.rules.push_back({static_cast<int>(rule.code), {rule.code, ui::MB_ICONWARNING}, {}, rule.repair});
    }
    return layout;
}

}  // namespace

// With port "COM12" and parity 5, both modes return 32896. Without repair the walk stops at the
// port; with repair it goes on and leaves "COM1" and parity 0, so a non-zero result then tells
// what was replaced, not what is still wrong.
DWORD CheckMitsubishiCommSettings(CommSettings& settings, bool repair) {
    DWORD first = 0;
    for (const CommRule& rule : CommRules()) {
        if (rule.valid(settings)) continue;
        if (first == 0) first = rule.code;
        if (!repair) break;
        rule.repair(settings);
    }
    return first;
}

CKembrelCommDialog::CKembrelCommDialog(const DialogLibrary& library, ConfigDatabase& database,
                                       const RecordDialogRequest& request)
    : SerialResourceDialog(CommLayout(), library, database.Manager(), database.GenericResource(),
                           ExistingRecordName(request)) {}

}  // namespace qy::cfg::kembrel
