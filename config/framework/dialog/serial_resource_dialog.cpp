#include "config/framework/dialog/serial_resource_dialog.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <stdexcept>
#include <utility>

#include "config/framework/dialog/serial_lists.h"
#include "framework/configload/configdb/settings_value.h"
#include "platform/com/variant_values.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg {
namespace {

// The position of value among the choice's values; the default's position when it has none, so that OK
// never writes a value no control stands for.
int IndexOf(const SerialChoice& choice, int value) {
    const auto at = std::find(choice.values.begin(), choice.values.end(), value);
    if (at != choice.values.end()) return static_cast<int>(at - choice.values.begin());
    const auto fallback = std::find(choice.values.begin(), choice.values.end(), choice.value);
    return fallback != choice.values.end() ? static_cast<int>(fallback - choice.values.begin()) : 0;
}

int ValueAt(const SerialChoice& choice, int index, int read) {
    switch (choice.kind) {
        case SerialChoice::Kind::Fixed: return choice.value;
        case SerialChoice::Kind::Text: return read;
        case SerialChoice::Kind::Radio:
        case SerialChoice::Kind::DropList: break;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= choice.values.size()) return choice.value;
    return choice.values[static_cast<std::size_t>(index)];
}

// The port list's entry for port: a COMn name matches letter case aside, as the list finds names, a device
// path only with its own letters, which the system tells apart.
int FindPort(const ui::ComboBox& list, const std::string& port) {
    if (!IsDevicePath(port)) return list.FindStringExact(-1, port);
    for (int entry = 0; entry < list.GetCount(); ++entry) {
        if (list.GetLBText(entry) == port) return entry;
    }
    return ui::CB_ERR;
}

}  // namespace

std::optional<int> BaudRateOfText(const std::string& text) {
    int rate = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    if (error != std::errc() || end == text.data() || rate < 0) return std::nullopt;
    return rate;
}

SerialResourceDialog::SerialResourceDialog(SerialResourceLayout layout, const DialogLibrary& library,
                                           const IManager& manager, const IGenericResource& resources,
                                           std::optional<std::string> existingName)
    : RecordDialog(layout.dialogTemplate, library, manager, !existingName.has_value()),
      layout_(std::move(layout)),
      resources_(resources) {
    SetDefaults();
    if (existingName) {
        name_ = *existingName;
        original_ = *existingName;
    }
}

void SerialResourceDialog::SetDefaults() {
    name_ = layout_.defaultName;
    ShowValues(layout_.defaults);
}

void SerialResourceDialog::ShowValues(const CommSettings& settings) {
    shown_ = settings;
    port_ = settings.port;
    baud_ = std::to_string(settings.baudRate);
    // An unsigned edit shows the same 32 bits as the unsigned number they are.
    timeout_ = layout_.timeout.isSigned ? settings.timeout : static_cast<unsigned>(settings.timeout);
    parityIndex_ = IndexOf(layout_.parity, settings.parity);
    dataBitsIndex_ = IndexOf(layout_.dataBits, settings.dataBits);
    stopBitsIndex_ = IndexOf(layout_.stopBits, settings.stopBits);
}

CommSettings SerialResourceDialog::Values() const {
    CommSettings settings;
    settings.port = port_;
    settings.baudRate = BaudRateOfText(baud_).value_or(0);
    settings.parity = ValueAt(layout_.parity, parityIndex_, shown_.parity);
    settings.dataBits = ValueAt(layout_.dataBits, dataBitsIndex_, shown_.dataBits);
    settings.stopBits = ValueAt(layout_.stopBits, stopBitsIndex_, shown_.stopBits);
    settings.timeout = layout_.timeout.control == 0 ? shown_.timeout : static_cast<int>(timeout_);
    return settings;
}

bool SerialResourceDialog::ParseSettings(const std::string& text, CommSettings& settings) const {
    return ParseCommSettings(text, settings) != FALSE;
}

bool SerialResourceDialog::FormatSettings(const CommSettings& settings, std::string& text) const {
    return FormatCommSettings(settings, text) != FALSE;
}

void SerialResourceDialog::ExchangeChoice(ui::DataExchange& dx, const SerialChoice& choice, int& index) {
    switch (choice.kind) {
        case SerialChoice::Kind::Fixed: return;
        case SerialChoice::Kind::Radio: ui::DDX_Radio(dx, choice.control, index); return;
        case SerialChoice::Kind::DropList: ui::DDX_CBIndex(dx, choice.control, index); return;
        case SerialChoice::Kind::Text: break;
    }
    // Read-only: shown, never taken back.
    if (!dx.Saving()) {
        std::string text = index >= 0 && static_cast<std::size_t>(index) < choice.texts.size()
                               ? choice.texts[static_cast<std::size_t>(index)]
                               : std::string();
        ui::DDX_Text(dx, choice.control, text);
    }
}

void SerialResourceDialog::ExchangeTimeout(ui::DataExchange& dx) {
    const SerialTimeout& t = layout_.timeout;
    if (t.control == 0) return;
    if (t.isSigned) {
        int value = static_cast<int>(timeout_);
        ui::DDX_Text(dx, t.control, value);
        if (t.range) ui::DDV_MinMaxInt(dx, value, static_cast<int>(t.range->first), static_cast<int>(t.range->second));
        timeout_ = value;
    } else {
        unsigned value = static_cast<unsigned>(timeout_);
        ui::DDX_Text(dx, t.control, value);
        if (t.range) {
            ui::DDV_MinMaxUInt(dx, value, static_cast<unsigned>(t.range->first),
                               static_cast<unsigned>(t.range->second));
        }
        timeout_ = value;
    }
}

void SerialResourceDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, layout_.nameControl, name_);
    if (layout_.nameMaxChars > 0) ui::DDV_MaxChars(dx, name_, layout_.nameMaxChars);
    ui::DDX_CBString(dx, layout_.portControl, port_);
    // A list's limit is for the COMn names it offers; a device path is as long as the machine names it.
    if (layout_.portMaxChars > 0 && !IsDevicePath(port_)) ui::DDV_MaxChars(dx, port_, layout_.portMaxChars);
    ui::DDX_CBString(dx, layout_.baudControl, baud_);
    if (layout_.baudMaxChars > 0) ui::DDV_MaxChars(dx, baud_, layout_.baudMaxChars);
    ExchangeTimeout(dx);
    ExchangeChoice(dx, layout_.parity, parityIndex_);
    ExchangeChoice(dx, layout_.dataBits, dataBitsIndex_);
    ExchangeChoice(dx, layout_.stopBits, stopBitsIndex_);
}

void SerialResourceDialog::FillLists() {
    const auto fill = [this](int control, const std::vector<std::string>& entries, const std::string& selected) {
        if (entries.empty()) return;
        ui::ComboBox& list = Combo(control);
        list.ResetContent();
        for (const std::string& entry : entries) list.AddString(entry);
        list.SelectString(-1, selected);
    };
    fill(layout_.portControl, layout_.ports, layout_.defaults.port);
    fill(layout_.baudControl, layout_.bauds, std::to_string(layout_.defaults.baudRate));
    // After the COMn names (the template's or the layout's), the machine's serial devices by path, inserted
    // as they are: a sorted list would move them among the names, an upper-case one change their letters.
    ui::ComboBox& ports = Combo(layout_.portControl);
    for (const std::string& path : DevicePortEntries()) {
        if (FindPort(ports, path) == ui::CB_ERR) ports.InsertString(-1, path);
    }
}

void SerialResourceDialog::SelectListEntries() {
    // The port read is offered and selected as it is (a device path, a COMn the list lacks), so that OK
    // writes it back unless the person picks another; an entry stands only for its own name (a COMn's
    // letter case aside). Inserted as read: an upper-case list would otherwise change a device path's letters.
    ui::ComboBox& ports = Combo(layout_.portControl);
    if (!port_.empty()) {
        int entry = FindPort(ports, port_);
        if (entry == ui::CB_ERR) entry = ports.InsertString(-1, port_);
        ports.SetCurSel(entry);
    }
    if (layout_.listMiss == SerialResourceLayout::ListMiss::Keep) return;
    // The exchange kept the earlier selection on a miss; a rate the list lacks must not pass for another.
    ui::ComboBox& bauds = Combo(layout_.baudControl);
    if (bauds.FindString(-1, baud_) == ui::CB_ERR) bauds.SetCurSel(-1);
}

CommSettings SerialResourceDialog::Checked(CommSettings settings) const {
    // The checks know the COMn names of their lists; a device path is opened as it is and passes them as
    // the default port would.
    if (IsDevicePath(settings.port)) settings.port = layout_.defaults.port;
    return settings;
}

const SerialCheckRule* SerialResourceDialog::RuleFor(int code) const {
    const auto rule = std::find_if(layout_.rules.begin(), layout_.rules.end(),
                                   [code](const SerialCheckRule& r) { return r.code == code; });
    return rule != layout_.rules.end() ? &*rule : nullptr;
}

void SerialResourceDialog::RepairStoredValues(CommSettings& settings) const {
    if (!layout_.check) return;
    // Each rule repairs once: a repair its own check still refuses cannot keep the dialog from opening.
    std::vector<int> repaired;
    for (int code = layout_.check(Checked(settings)); code != 0; code = layout_.check(Checked(settings))) {
        const SerialCheckRule* rule = RuleFor(code);
        if (rule == nullptr || !rule->repair || std::find(repaired.begin(), repaired.end(), code) != repaired.end()) {
            return;
        }
        if (rule->repairNotice.text != 0) MessageBox(rule->repairNotice.text, rule->repairNotice.type);
        rule->repair(settings);
        repaired.push_back(code);
    }
}

void SerialResourceDialog::ReadRecord() {
    resources_.Select(FALSE, original_, library_.serverName);
    // A value of another kind than a text or a byte array holds no settings: read as an empty text.
    const std::string text = SettingsValueText(resources_.GetSettings().get()).value_or(std::string());
    CommSettings settings = layout_.defaults;
    if (!ParseSettings(text, settings)) {
        if (layout_.unparsable.text != 0) MessageBox(layout_.unparsable.text, layout_.unparsable.type);
        settings = layout_.defaults;
    }
    RepairStoredValues(settings);
    ShowValues(settings);
}

bool SerialResourceDialog::CheckFields() {
    const auto refuse = [this](const DialogMessage& message) {
        if (message.text != 0) MessageBox(message.text, message.type);
        return false;
    };
    const UINT nameType = layout_.nameRequired.text != 0 ? layout_.nameRequired.type : ui::MB_ICONEXCLAMATION;
    if (!NameGiven(layout_.nameControl, name_, layout_.nameRequired.text, nameType)) return false;
    if (layout_.portRequired.text != 0 && port_.empty()) return refuse(layout_.portRequired);
    if (layout_.baudRequired.text != 0 && !BaudRateOfText(baud_)) return refuse(layout_.baudRequired);
    if (!layout_.check) return true;
    const int code = layout_.check(Checked(Values()));
    if (code == 0) return true;
    const SerialCheckRule* rule = RuleFor(code);
    return refuse(rule != nullptr ? rule->refusal : DialogMessage{});
}

void SerialResourceDialog::CreateRecord() { resources_.Select(TRUE, name_, library_.serverName); }

void SerialResourceDialog::RenameRecord() { resources_.SetName(name_); }

void SerialResourceDialog::WriteFields() {
    std::string text;
    if (!FormatSettings(Values(), text)) {
        throw std::runtime_error("the resource's settings text could not be made");
    }
    resources_.SetSettings(TextVariant(text).get());
}

void SerialResourceDialog::DeleteCreatedRecord() { resources_.Delete(name_, library_.serverName); }

int SerialResourceDialog::HelpTopic(int control) const {
    const auto topic = layout_.helpTopics.find(control);
    return topic != layout_.helpTopics.end() ? topic->second : control;
}

}  // namespace qy::cfg
