/*
 * Edits a device whose data are split between its database row and its section of the settings
 * file. ReadRecord takes the address from the file, and the port, rate and model from the row.
 * Once CheckFields has passed, WriteFields stores all four in the row, and Committed writes the
 * address to the file as well. Ports have sections in the same file, so a name that a port holds
 * is refused. opened_ keeps the name from before the edit, by which a rename finds the old
 * section.
 */
#include "config/vendor/durnholtcfg/gef_device_dialog.h"

#include <utility>

#include "config/vendor/durnholtcfg/gef_records.h"
#include "config/vendor/durnholtcfg/gef_settings.h"
#include "config/vendor/durnholtcfg/gef_strings.h"
#include "platform/ui/data_exchange.h"
#include "servers/ge-ethernet/toolkit/settings_file.h"

namespace qy::durnholtcfg {
namespace {

using namespace device_control;

ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(132, "GE Device Configuration")
        .Label("Device Name")
        .Edit(kName)
        .Label("Type")
        .DropList(kModel, 0, {"Series 90-70", "Series 90-30", "Series 90-20"})
        .Label("Port")
        .DropList(kPort, ui::CBS_SORT)
        .Label("I.P. Address")
        .Edit(kAddress)
        .Label("Advise Rate (msec)")
        .Edit(kRate)
        .OkCancel()
        .Build();
}

}  // namespace

CGefDeviceDlg::CGefDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                             cfg::CommResourceLister ports)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(ports), std::nullopt) {
    SetDefaults();
    name_.clear();
}

CGefDeviceDlg::CGefDeviceDlg(const std::string& device, const cfg::DialogLibrary& library,
                             cfg::ConfigDatabase& database, cfg::CommResourceLister ports)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(ports), device), opened_(device) {
    SetDefaults();
}

// Leaves name_ alone, because the constructor for an existing device has already passed the name
// to the base; the one for a new device clears it itself.
void CGefDeviceDlg::SetDefaults() {
    resource_.clear();
    address_.clear();
    rate_ = 1000.0;
    model_ = "Series 90-70";
}

void CGefDeviceDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, kMaxSectionName);
    // The stored port whole: a prefix would put the device on another port ("PORT" is not "PORT2").
    ui::DDX_CBStringExact(dx, kPort, resource_);
    ui::DDV_MaxChars(dx, resource_, 256);
    ui::DDX_Text(dx, kRate, rate_);
    // The lower bound also keeps the truncation in WriteFields from storing 0: the smallest rates,
    // such as 1.9, become 1.
    ui::DDV_MinMaxDouble(dx, rate_, 1.0, 32768.0);
    ui::DDX_Text(dx, kAddress, address_);
    ui::DDV_MaxChars(dx, address_, static_cast<int>(hct::kIpAddressChars));
    ui::DDX_CBString(dx, kModel, model_);
    ui::DDV_MaxChars(dx, model_, 256);
}

void CGefDeviceDlg::FillLists() {
    // A port list that cannot be read ends the dialog with 3 (the base).
    resource_ = FillResources(kPort);
}

void CGefDeviceDlg::ReadRecord() {
    const IVEXADevices& devices = SelectDevice();
    resource_ = devices.GetCommResource();
    // The file's address, which the server connects to, not the row's; "0" when the section has none.
    address_ = ReadSetting(opened_, hct::kIpAddressKey).value_or("0");
    rate_ = static_cast<double>(devices.GetRate());
    // The model is kept in the row's protocol column; WriteFields stores it there too.
    model_ = devices.GetProtocol();
}

void CGefDeviceDlg::SelectListEntries() {
    // A stored port the list lacks leaves no selection, rather than the first port, which OK would store; a
    // model no entry begins with leaves none either.
    if (IsNewRecord()) return;
    Combo(kPort).SetCurSel(cfg::FindResourceEntry(Combo(kPort), resource_));
    SelectStoredEntry(Combo(kModel), model_, false);
}

bool CGefDeviceDlg::CheckFields() {
    if (!NameGiven(kName, name_)) return false;
    if (const std::optional<std::string> refusal = SectionNameRefusal(name_, FieldLabel(kName))) {
        return RefuseField(kName, *refusal);
    }
    try {
        // The counterpart of the port dialog's check: a section with a type key belongs to a port.
        // A failed lookup refuses the name as well, since it could not be checked.
        if (SectionHolds(name_, hct::kTypeKey) || PortRowNamed(library_, manager_, name_)) {
            return RefuseField(kName, NamedMessage(library_, message::kPortNameTaken, name_));
        }
    } catch (const std::exception& error) {
        return RefuseField(kName, std::string("The port names could not be read: ") + error.what());
    }
    if (address_.empty()) return RefuseField(kAddress, message::kAddressMissing);
    // A result that tests true means the address is refused.
    if (CheckAddressText(address_)) {
        return RefuseField(kAddress, "The \"" + FieldLabel(kAddress) +
                                         "\" is stored in gef_cfg.ini: it cannot hold a line break, begin or end "
                                         "with a blank, or stand in quotes.");
    }
    // Without this check, a device whose stored port is no longer listed could be saved with no
    // port.
    if (resource_.empty()) return RefuseField(kPort, message::kNoPort);
    return true;
}

void CGefDeviceDlg::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.SetCommResource(resource_);
    devices.SetAddress(address_);
    // Whole milliseconds, truncated toward zero: 1500.9 is 1500.
    devices.SetRate(static_cast<LONG>(rate_));
    devices.SetProtocol(model_);
}

void CGefDeviceDlg::Committed() {
    // Unlike the port dialog, this does not delete the section first, so its other keys are kept.
    bool written = WriteSetting(name_, hct::kIpAddressKey, address_);
    // The old section goes only after the new address is written, and only if the two names are
    // different sections; otherwise the new address would go with it.
    if (written && !opened_.empty() && !SameSection(opened_, name_)) {
        written = ForgetRecord(opened_, hct::kIpAddressKey, hct::kTypeKey);
    }
    // The row was committed before this step, so it keeps the new values even when the file could
    // not be written, and the user is told.
    if (!written) MessageBox(SettingsNotWritten("device", name_), ui::MB_ICONEXCLAMATION);
}

std::vector<cfg::DialogTool> CGefDeviceDlg::Tools() const {
    return {{kName, 505}, {kModel, 506}, {kPort, 507}, {kAddress, 508}, {kRate, 509}};
}

// The model list has a help topic number of its own; for the other controls the control's id is
// the topic.
int CGefDeviceDlg::HelpTopic(int control) const { return control == kModel ? 1000 : control; }

}  // namespace qy::durnholtcfg
