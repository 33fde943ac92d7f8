/*
 * Edits an Optomux device row, with the server's CheckOptomuxDeviceSettings as the judge of
 * address, type and retry count. ReadRecord repairs a stored row, announcing and replacing one
 * refused value at a time, whereas CheckFields only reports a bad entry and leaves the correction
 * to the user. FillLists has to run before ReadRecord, which looks up the stored resource in the
 * filled list and otherwise keeps the entry FillLists chose.
 */
#include "config/serial/velbrincfg/optomux_device_dialog.h"

#include <utility>

#include "config/serial/velbrincfg/optomux_stored_settings.h"
#include "config/framework/dialog/record_values.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/velbrin/protocol/optomux_device_settings.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"

namespace qy::velbrincfg {
namespace {

using namespace device_control;

ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(139, "Optomux Device Configuration")
        .Label("Name")
        .Edit(kName)
        .Label("Resource")
        .DropList(kResource, ui::CBS_SORT)
        .Label("Address (decimal)")
        .Edit(kAddress)
        .Label("Type")
        .DropList(kType, 0, {"Digital", "Analog"})
        .Label("Retry Count")
        .Edit(kRetries)
        .OkCancel()
        .Build();
}

// Any word other than "Analog" counts as digital, so an unknown type has to be caught by the
// settings check, not here.
std::int32_t TypeCode(const std::string& type) {
    return type == "Analog" ? optomux::device_type::kAnalog : optomux::device_type::kDigital;
}

}  // namespace

COptomuxDeviceDlg::COptomuxDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                                     cfg::CommResourceLister lister)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(lister), std::nullopt) {
    SetDefaults();
}

COptomuxDeviceDlg::COptomuxDeviceDlg(const std::string& device, const cfg::DialogLibrary& library,
                                     cfg::ConfigDatabase& database, cfg::CommResourceLister lister)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(lister), device) {
    SetDefaults();
}

void COptomuxDeviceDlg::SetDefaults() {
    // The address stays text throughout: what is typed reaches the server's check and the database
    // without conversion.
    address_ = "0";
    type_ = "Digital";
    retries_ = 0;
}

void COptomuxDeviceDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_CBStringExact(dx, kResource, resource_);
    ui::DDV_MaxChars(dx, resource_, 256);
    ui::DDX_Text(dx, kAddress, address_);
    ui::DDX_CBStringExact(dx, kType, type_);
    // No range check follows the retry count, because CheckFields tests it together with address
    // and type and shows its own message.
    ui::DDX_Text(dx, kRetries, retries_);
}

void COptomuxDeviceDlg::FillLists() {
    // A list that cannot be read ends the dialog with 3 (the base), for a new device as for an existing one.
    FillResources(kResource);
    resource_ = Combo(kResource).GetWindowText();
}

void COptomuxDeviceDlg::ReadSettings(const IVEXADevices& devices) {
    const StoredDeviceSettings stored = ReadStoredDeviceSettings(devices.GetSettings().get());
    // No settings means the stored value could not be read. The early return also skips the
    // rewrite below, so such a value stays in the row until WriteFields replaces it.
    if (!stored.settings) {
        MessageBox("Unable to recognize Optomux Device, format!\r\nUsing default settings.");
        retries_ = 0;
        return;
    }
    // The count is taken as stored; the loop in ReadRecord, which runs after this call, tests its
    // range.
    retries_ = stored.settings->retryCount;
    if (stored.legacyRecord) {
        // The old record is replaced by the string form at once (outside any transaction).
        devices.SetSettings(cfg::TextVariant(optomux::FormatOptomuxDeviceSettings(*stored.settings)).get());
    }
}

void COptomuxDeviceDlg::ReadRecord() {
    const IVEXADevices& devices = SelectDevice();
    address_ = devices.GetAddress();
    // The protocol field holds the type word shown in the list, "Digital" or "Analog", as
    // WriteFields stores it.
    type_ = devices.GetProtocol();
    const std::string resource = devices.GetCommResource();
    // Starting at -1 searches the list from its first entry. If the name is not found, resource_
    // still holds the entry taken in FillLists.
    if (Combo(kResource).FindStringExact(-1, resource) != ui::CB_ERR) {
        resource_ = resource;
    } else {
        MessageBox("The specified comm resource name is invalid.  Using default.");
    }
    ReadSettings(devices);
    // The check gives one code per pass, so a row with several bad values is repaired over several
    // passes. If address and retry count are both refused, two messages appear before the check
    // returns 0. The loop ends only because "0", "Digital" and 0 pass the check; a replacement
    // that failed it would repeat its message forever.
    for (WORD code; (code = optomux::CheckOptomuxDeviceSettings(address_, type_, retries_)) != 0;) {
        switch (code) {
            case 1:
                MessageBox("The address specified in the MOXL is invalid.  Using 0.");
                address_ = "0";
                break;
            case 2:
                MessageBox("The type specified in the MOXL is invalid.  Using Digital.");
                type_ = "Digital";
                break;
            default:
                MessageBox("The retry count specified in the specific info string in the MOXL is invalid.  Using 0.");
                retries_ = 0;
                break;
        }
    }
}

bool COptomuxDeviceDlg::CheckFields() {
    if (name_.empty()) {
        MessageBox("A name must be specified");
        return false;
    }
    // Uses the same codes as the loop in ReadRecord but changes no member, so the user's entries
    // stay as typed. Codes other than 0, 1 and 2 are reported as a bad retry count.
    switch (optomux::CheckOptomuxDeviceSettings(address_, type_, retries_)) {
        case 0: return true;
        case 1: MessageBox("The address specified is invalid.\nValid range is 0 to 255"); return false;
        case 2: MessageBox("The type specified is invalid."); return false;
        default: MessageBox("The retry count specified is invalid.\nValid range is 0 to 10"); return false;
    }
}

void COptomuxDeviceDlg::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.SetCommResource(resource_);
    devices.SetAddress(address_);
    // The dialog has no rate control, so each save writes 1000, whatever the row held before.
    devices.SetRate(1000);
    devices.SetProtocol(type_);
    // The type is stored twice, as a word in the protocol field and as a code in the settings
    // text. ReadRecord takes it from the protocol field and only the retry count from the
    // settings.
    devices.SetSettings(cfg::TextVariant(optomux::FormatOptomuxDeviceSettings({retries_, TypeCode(type_)})).get());
}

std::vector<cfg::DialogTool> COptomuxDeviceDlg::Tools() const {
    return {{kName, 1010}, {kResource, 1011}, {kAddress, 1012}, {kType, 1013}, {kRetries, 1014}};
}

}  // namespace qy::velbrincfg
