/*
 * Edits one DirectNET device row through members that mirror the controls. FillLists loads the
 * choices and ReadRecord then fits the stored values to them, so the lists have to be filled
 * first. The family decides which models are offered, and each change of family rebuilds the model
 * list. CheckFields judges the exchanged members, and WriteFields relies on the ranges it
 * enforces. Values outside the lists are replaced while reading, whereas numbers outside their
 * range stay visible and are refused on checking.
 */
#include "config/serial/hollendcfg/directnet_device_dialog.h"

#include <algorithm>

#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/record_values.h"
#include "config/serial/hollendcfg/directnet_config_checks.h"
#include "config/serial/hollendcfg/hollendcfg_strings.h"
#include "servers/serial/hollend/protocol/directnet_areas.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg::hollend {
namespace {

// The resource and model lists sort themselves, so their first entry is the first by name and not
// the first added. The retry list is unsorted on purpose of use: its positions 0 to 3 are the
// counts themselves.
ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(139, "DirectNET Device Configuration")
        .Label("Device Name")
        .Edit(kDeviceName)
        .Label("Comm Resource")
        .DropList(kCommResource, ui::CBS_SORT)
        .Label("Type")
        .DropList(kFamily, 0, {"DL405", "DL305", "DL205"})
        .Label("Model")
        .DropList(kModel, ui::CBS_SORT)
        .Label("Retry Count")
        .DropList(kRetryCount, 0, {"0", "1", "2", "3"})
        .Label("Max Transfer")
        .Edit(kMaxTransfer, ui::ES_NUMBER)
        .Label("Address")
        .Edit(kSlaveAddress)
        .OkCancel()
        .Build();
}

}  // namespace

CDirectNETDeviceDialog::CDirectNETDeviceDialog(const DialogLibrary& library, ConfigDatabase& database,
                                               CommResourceLister resources, const RecordDialogRequest& request)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(resources), ExistingRecordName(request)) {
    SetDefaults();
    OnCommand(kFamily, ui::CBN_SELCHANGE, [this] { OnSelChangeType(); });
}

// The model stays empty until FillLists or ReadRecord supplies one. Max Transfer starts at 50
// here, while the settings reader uses 100 for numbers that lack it.
void CDirectNETDeviceDialog::SetDefaults() {
    family_ = "DL405";
    model_.clear();
    retryCount_ = 3;
    maxTransfer_ = 50;
    address_ = 1;
}

void CDirectNETDeviceDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kDeviceName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_CBString(dx, kCommResource, resource_);
    ui::DDX_CBStringExact(dx, kFamily, family_);
    ui::DDX_CBStringExact(dx, kModel, model_);
    // Exchanges the list position as the retry count, which holds only while the entries run from
    // "0" upward without a gap.
    ui::DDX_CBIndex(dx, kRetryCount, retryCount_);
    ui::DDX_Text(dx, kMaxTransfer, maxTransfer_);
    ui::DDX_Text(dx, kSlaveAddress, address_);
}

void CDirectNETDeviceDialog::FillLists() {
    // A list that cannot be had leaves nothing to choose from and no row selected: the dialog ends with 3
    // (throws) rather than show empty lists whose OK would write to whatever row is selected.
    resource_ = FillResources(kCommResource);
    FillModels(family_);
    // For a new DL405 device this picks DL430, since the list is sorted, although the table names
    // DL440 first. An existing row gets its model in ReadRecord.
    if (IsNewRecord()) {
        model_ = Combo(kModel).GetLBText(0);
    }
}

bool CDirectNETDeviceDialog::FillModels(const std::string& family) {
    ui::ComboBox& models = Combo(kModel);
    models.ResetContent();
    const std::vector<std::string> names = DirectNETModels(family);
    for (const std::string& model : names) {
        models.AddString(model);
    }
    if (names.empty()) {
        // The placeholder keeps the list from being empty, so callers can take entry 0. It cannot
        // be saved, because a family without models fails the device check with 1.
        models.AddString("Unknown");
    }
    return !names.empty();
}

// Works on the row that ReadRecord has selected, both for reading and for writing back, so it must
// not run before that selection.
void CDirectNETDeviceDialog::ReadSettings() {
    const IVEXADevices& devices = database_.Devices();
    const ComVariant value = devices.GetSettings();
    const StoredDeviceSettings stored = ReadDirectNETDeviceSettings(value.get());  // throws: neither form
    switch (stored.form) {
        case StoredDeviceSettings::Form::Numbers:
            // Written back at once, outside any transaction, so the server reads what the dialog shows.
            devices.SetSettings(TextVariant(stored.text).get());
            break;
        case StoredDeviceSettings::Form::Unreadable:
            MessageBox(text::kUnrecognizedSettings, ui::MB_OK);
            break;
        case StoredDeviceSettings::Form::Text:
            break;
    }
    // Numbers arrive with parsed set, so they are taken over like a complete text. Unreadable
    // numbers bring the reader's own defaults, with Max Transfer 100 instead of the dialog's 50.
    if (stored.parsed || stored.form == StoredDeviceSettings::Form::Unreadable) {
        retryCount_ = stored.settings.retryCount;
        // The limits lie one step outside the valid 0 to 9999, so a bad value fits an int yet
        // stays bad: 70000 becomes 10000, which the check refuses with 4.
        maxTransfer_ = static_cast<int>(std::clamp<long>(stored.settings.maxTransfer, -1, 10000));
        model_ = stored.settings.model;
    }
    // A text that does not hold every field leaves the dialog's defaults, never half of it.
}

void CDirectNETDeviceDialog::ReadRecord() {
    // Selects the row first; the getters below and the write in ReadSettings all act on it.
    const IVEXADevices& devices = SelectDevice();
    family_ = devices.GetProtocol();
    // Clamped just past one byte, so a stored 300 shows as 256 and is still refused as an address.
    address_ = static_cast<int>(std::clamp<long>(dnet::SlaveOf(devices.GetAddress()), -1, 256));
    ReadSettings();

    const std::string stored = devices.GetCommResource();
    ui::ComboBox& list = Combo(kCommResource);
    const int found = FindResourceEntry(list, stored);
    // With no matching entry, resource_ keeps the choice FillLists made, and OK would store that
    // one.
    if (found == ui::CB_ERR) {
        MessageBox(text::kResourceInvalid, ui::MB_OK);
    } else {
        resource_ = list.GetLBText(found);
    }

    const dnet::Family family = dnet::FamilyOf(family_);
    // Family and model are replaced together. DL440 is in the DL405 list, so the model test below
    // passes and the user sees no second message about the model.
    if (family == dnet::Family::Other) {
        MessageBox(text::kUnknownType, ui::MB_OK);
        family_ = "DL405";
        model_ = "DL440";
    } else {
        // The table's spelling is needed before FillModels, which compares exactly and would find
        // no models for "dl405".
        family_ = std::string(dnet::FamilyName(family));  // the server reads the column without regard to case
    }
    FillModels(family_);
    // Settings converted from numbers carry the model "0" and end up here. For a DL205 device the
    // first sorted entry, DL230, takes its place.
    if (Combo(kModel).FindStringExact(-1, model_) == ui::CB_ERR) {
        MessageBox(text::kInvalidModel, ui::MB_OK);
        model_ = Combo(kModel).GetLBText(0);
    }
}

void CDirectNETDeviceDialog::SelectListEntries() {
    // The exchange selects by the beginning of a name; the resource is the one of exactly that name.
    ui::ComboBox& list = Combo(kCommResource);
    // Has to run after the exchange, whose selection it corrects. If the name is not found, that
    // selection stands.
    const int found = FindResourceEntry(list, resource_);
    if (found != ui::CB_ERR) list.SetCurSel(found);
}

// Rebuilding the list drops its selection, so the first model is selected again. Only the control
// changes here; model_ follows with the next exchange.
void CDirectNETDeviceDialog::OnSelChangeType() {
    const ui::ComboBox& families = Combo(kFamily);
    const int at = families.GetCurSel();
    family_ = at == ui::CB_ERR ? std::string() : families.GetLBText(at);
    FillModels(family_);
    Combo(kModel).SetCurSel(0);
}

bool CDirectNETDeviceDialog::CheckFields() {
    if (name_.empty()) {
        MessageBox(text::kNameRequired, ui::MB_ICONWARNING);
        return false;
    }
    // The result is an offset into the device messages: a Max Transfer of 10000 returns 4 and
    // shows kDeviceCheckBase + 4.
    const int refused = CheckDirectNETDeviceSettings(family_, model_, retryCount_, maxTransfer_, address_);
    if (refused != 0) {
        MessageBox(text::kDeviceCheckBase + static_cast<UINT>(refused), ui::MB_OK);
        return false;
    }
    return true;
}

// Protocol, flags, rate, address, resource and settings are all rewritten on each save. The flags
// and the rate have no control, so whatever the row held before is replaced by these constants.
void CDirectNETDeviceDialog::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.SetProtocol(family_);
    devices.SetDeviceFlag2(FALSE);
    devices.SetDeviceFlag1(FALSE);
    devices.SetRate(1000);
    devices.SetAddress(std::to_string(address_));
    devices.SetCommResource(resource_);
    // The cast loses nothing, because CheckFields has limited the count to 0 to 3.
    const dnet::DeviceSettings settings{static_cast<std::uint16_t>(retryCount_), maxTransfer_, model_};
    devices.SetSettings(TextVariant(dnet::FormatDirectNETDeviceSettings(settings)).get());
}

std::vector<DialogTool> CDirectNETDeviceDialog::Tools() const {
    return {{kDeviceName, text::kTipDeviceName}, {kCommResource, text::kTipCommResource},
            {kSlaveAddress, text::kTipAddress},  {kFamily, text::kTipType},
            {kModel, text::kTipModel},           {kRetryCount, text::kTipRetryCount},
            {kMaxTransfer, text::kTipMaxTransfer}};
}

}  // namespace qy::cfg::hollend
