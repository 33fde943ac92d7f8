/*
 * Moves one device row between the database, the dialog's members and its controls. The station,
 * PC number, wait and batching travel together as one text in the address column, while the
 * resource and the model have columns of their own. The resource list has to be filled before
 * ReadRecord and SelectResource, which both search it. RepairSettings then corrects what was read
 * and shows it, and on the way back CheckFields has to pass before WriteFields stores the members.
 */
#include "config/serial/kembrelcfg/mitsubishi_device_dialog.h"

#include <cstdlib>

#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/list_text_exchange.h"
#include "config/serial/kembrelcfg/kembrelcfg_strings.h"
#include "config/serial/kembrelcfg/mitsubishi_device_text.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/kembrel/protocol/mitsubishi_device_settings.h"

namespace qy::cfg::kembrel {
namespace {

// The resource and model lists are sorted, so an entry's position says nothing about its meaning;
// both are exchanged as text.
ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(102, "Mitsubishi Device Configuration")
        .Label("Device name:")
        .Edit(kDeviceName)
        .Label("Comm resource:")
        .DropList(kCommResource, ui::CBS_SORT)
        .Label("PLC model:")
        .DropList(kModel, ui::CBS_SORT, {"A Series", "FX Series", "FX0N Series", "FX2C Series", "Other"})
        .Label("Station number (00-0F):")
        .Edit(kStation)
        .Label("PC number (00-FF):")
        .Edit(kPcNumber)
        .Label("Wait (milliseconds):")
        .Edit(kWait)
        .CheckBox(kBatch, "Allow item batching")
        .OkCancel()
        .Build();
}

// The fields are filled by position and four of the arguments are strings, so two swapped ones
// would still compile.
mitsubishi::DeviceCheck CheckOf(const std::string& model, const std::string& station, const std::string& pc,
                                int wait, const std::string& resource) {
    return mitsubishi::DeviceCheck{model, station, pc, wait, resource};
}

}  // namespace

// The defaults are set here, before any record is read, so they are what a new device starts with.
CKembrelDeviceDialog::CKembrelDeviceDialog(const DialogLibrary& library, ConfigDatabase& database,
                                           CommResourceLister resources, const RecordDialogRequest& request)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(resources), ExistingRecordName(request)) {
    SetDefaults();
    OnCommand(kWait, ui::EN_KILLFOCUS, [this] { OnKillFocusWait(); });
}

void CKembrelDeviceDialog::SetDefaults() {
    model_ = "FX Series";
    station_ = "00";
    pc_ = "FF";
    wait_ = 0;
    batch_ = 1;
}

void CKembrelDeviceDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kDeviceName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_CBString(dx, kCommResource, resource_);
    ui::DDV_MaxChars(dx, resource_, 256);
    ExchangeListText(dx, Combo(kModel), model_);  // a model the list lacks is kept
    ui::DDX_Text(dx, kStation, station_);
    ui::DDV_MaxChars(dx, station_, 2);
    ui::DDX_Text(dx, kPcNumber, pc_);
    ui::DDV_MaxChars(dx, pc_, 2);
    ui::DDX_Text(dx, kWait, wait_);
    // The same limits as in OnKillFocusWait, which leaves values outside them for this line to
    // refuse.
    ui::DDV_MinMaxInt(dx, wait_, 0, 150);
    ui::DDX_Check(dx, kBatch, batch_);
}

void CKembrelDeviceDialog::FillLists() {
    // A list that cannot be had ends the dialog with 3 (it throws): never a result that reads as success
    // with nothing stored.
    resource_ = FillResources(kCommResource);
}

// A stored resource that is no longer in the list is reported, and resource_ keeps the value
// FillLists gave it. The other fields are read either way.
void CKembrelDeviceDialog::ReadRecord() {
    const IVEXADevices& devices = SelectDevice();
    const ui::ComboBox& list = Combo(kCommResource);
    const int found = FindResourceEntry(list, devices.GetCommResource());
    if (found == ui::CB_ERR) {
        MessageBox(text::kResourceInvalid, ui::MB_ICONWARNING);
    } else {
        resource_ = list.GetLBText(found);
    }
    // One unreadable field discards the whole text: "Station=05;PC=FF;Wait=20" lacks the batch
    // field, so the dialog shows station 00, PC FF, wait 0 and batching on, not station 05.
    const DeviceText settings = ReadDeviceText(devices.GetAddress()).value_or(DeviceText{});
    station_ = settings.station;
    pc_ = settings.pc;
    wait_ = settings.wait;
    // Any non-zero number counts as checked, so a stored 2 becomes 1 and is written back as 1.
    batch_ = settings.batch != 0 ? 1 : 0;
    model_ = devices.GetProtocol();
}

void CKembrelDeviceDialog::SelectResource() {
    // The exchange selects by the beginning of a name; the resource is the one of exactly that name.
    ui::ComboBox& list = Combo(kCommResource);
    const int found = FindResourceEntry(list, resource_);
    if (found != ui::CB_ERR) list.SetCurSel(found);
}

void CKembrelDeviceDialog::SelectListEntries() {
    SelectResource();
    RepairSettings();
}

// Only the resource and the wait are taken over from the repaired copy; station, PC number and
// model stay as read and are checked again on OK. UpdateData selects the resource by its beginning
// once more, so the exact selection has to follow it.
void CKembrelDeviceDialog::RepairSettings() {
    mitsubishi::DeviceCheck check = CheckOf(model_, station_, pc_, wait_, resource_);
    mitsubishi::CheckMitsubishiDeviceSettings(check, true);
    resource_ = check.resource;
    wait_ = check.wait;
    UpdateData(FALSE);
    SelectResource();
}

void CKembrelDeviceDialog::OnKillFocusWait() {
    const std::string typed = Item(kWait).GetWindowText();
    char* end = nullptr;
    const long wait = std::strtol(typed.c_str(), &end, 10);
    // An empty text needs its own test: strtol stops at its end at once, which would otherwise
    // pass as the number 0.
    if (typed.empty() || *end != '\0' || wait < 0 || wait > 150) {
        return;  // refused by the exchange on OK, with its message
    }
    // Rounds down to a multiple of ten, so 147 becomes 140 and 9 becomes 0.
    wait_ = static_cast<int>(wait - wait % 10);
    Item(kWait).SetWindowText(std::to_string(wait_));
}

// The name is checked first and the two hexadecimal tests run only when the server's check found
// nothing, so the user sees one message at a time.
bool CKembrelDeviceDialog::CheckFields() {
    if (!NameGiven(kDeviceName, name_)) return false;
    mitsubishi::DeviceCheck check = CheckOf(model_, station_, pc_, wait_, resource_);
    DWORD refused = mitsubishi::CheckMitsubishiDeviceSettings(check, false);
    // The server reads a station and a PC number of hexadecimal characters only; any other text would
    // make it drop the whole settings text for its defaults.
    if (refused == 0 && !IsHexNumber(station_)) refused = text::kStationInvalid;
    if (refused == 0 && !IsHexNumber(pc_)) refused = text::kPcNumberInvalid;
    if (refused != 0) {
        MessageBox(refused, ui::MB_ICONWARNING);
        return false;
    }
    wait_ = check.wait;
    return true;
}

// Station "5" with PC "FF", wait 20 and batching on is stored as
// "Station=05;PC=FF;Wait=20;Batch=1"; the padding happens in FormatDeviceText.
void CKembrelDeviceDialog::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.SetCommResource(resource_);
    devices.SetAddress(FormatDeviceText(DeviceText{station_, pc_, wait_, batch_}));
    devices.SetProtocol(model_);
}

std::vector<DialogTool> CKembrelDeviceDialog::Tools() const {
    return {{kDeviceName, text::kTipDeviceName}, {kCommResource, text::kTipCommResource},
            {kStation, text::kTipStation},       {kModel, text::kTipModel},
            {kPcNumber, text::kTipPcNumber},     {kWait, text::kTipWait},
            {kBatch, text::kTipBatch}};
}

}  // namespace qy::cfg::kembrel
