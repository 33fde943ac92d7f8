/*
 * Edits one device record: name, communication resource, unit address, model and maximum transfer.
 * FillLists has to run before ReadRecord, which looks the stored resource up in the filled list
 * and otherwise keeps the entry FillLists took. ReadRecord and CheckFields use the same hostlink
 * check but answer differently: stored values that fail are replaced by defaults with a notice,
 * typed ones are refused. The maximum transfer is stored inside a settings value, which
 * ReadSettings decodes and WriteFields writes as text.
 */
#include "config/serial/baskelcfg/omron_device_dialog.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "framework/configload/configdb/settings_value.h"
#include "config/framework/dialog/record_values.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/baskel/protocol/hostlink_device_settings.h"

namespace qy::baskelcfg {
namespace {

using namespace device_control;

// Serves three cases: a new device, settings that cannot be parsed, and a stored value the check
// refuses.
constexpr int kDefaultMaxTransfer = 25;
constexpr const char* kDefaultModel = "C200HS";
constexpr const char* kUnrecognised = "Unable to recognize Baskel Device, format!\r\nUsing default settings.";

ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(139, "Baskel Host Link Device Configuration")
        .Label("Device Name")
        .Edit(kName)
        .Label("Comm Resource")
        .DropList(kResource, ui::CBS_SORT)
        .Label("Address")
        .Edit(kUnit)
        .Label("Max Transfer")
        .Edit(kMaxTransfer)
        .Label("Device Type")
        .DropList(kModel, 0, {"C200HS", "C200H", "C20", "CQM1", "CVM1", "Other", "No initialization"})
        .OkCancel()
        .Build();
}

}  // namespace

COmronDeviceDlg::COmronDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                                 cfg::CommResourceLister lister)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(lister), std::nullopt) {
    SetDefaults();
}

COmronDeviceDlg::COmronDeviceDlg(const std::string& device, const cfg::DialogLibrary& library,
                                 cfg::ConfigDatabase& database, cfg::CommResourceLister lister)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(lister), device) {
    SetDefaults();
}

void COmronDeviceDlg::SetDefaults() {
    unit_ = 0;
    maxTransfer_ = kDefaultMaxTransfer;
    model_ = kDefaultModel;
}

void COmronDeviceDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_CBStringExact(dx, kResource, resource_);
    ui::DDV_MaxChars(dx, resource_, 256);
    ui::DDX_Text(dx, kUnit, unit_);
    // This bounds the number only roughly; CheckFields applies the protocol's own check
    // afterwards.
    ui::DDV_MinMaxInt(dx, unit_, 0, 32767);
    ui::DDX_Text(dx, kMaxTransfer, maxTransfer_);
    ui::DDV_MinMaxInt(dx, maxTransfer_, 0, std::numeric_limits<int>::max());
    // The exact match matters here: "C20" is also the beginning of "C200HS" and "C200H", which
    // come earlier in the list, so a prefix search could select the wrong model.
    ui::DDX_CBStringExact(dx, kModel, model_);
    ui::DDV_MaxChars(dx, model_, 255);
}

void COmronDeviceDlg::FillLists() {
    // A list that cannot be read ends the dialog with 3 (the base) instead of leaving the fields unset.
    FillResources(kResource);
    // Takes over the entry the filled list shows, which gives a new device its starting resource
    // and ReadRecord its fallback.
    resource_ = Combo(kResource).GetWindowText();
}

// Expects the device to be selected already. Text is parsed directly, bytes are either the old
// record or text, and any other type throws.
void COmronDeviceDlg::ReadSettings(const IVEXADevices& devices) {
    const ComVariant settings = devices.GetSettings();
    std::optional<int> maxTransfer;
    if (settings.vt() == VT_BSTR) {
        maxTransfer = hostlink::ParseOmronDeviceSettings(BstrToUtf8(settings.get().bstrVal));
    } else if (const std::optional<std::vector<BYTE>> bytes = cfg::SettingsBytes(settings.get())) {
        constexpr std::size_t kRecordBytes = 4;
        // Length alone tells the two byte forms apart: exactly 4 bytes are the old record, any
        // other length is parsed as text.
        if (bytes->size() == kRecordBytes) {
            // The old 4-byte record, decoded as the server decodes it, is replaced by the text form at once.
            maxTransfer = hostlink::MaxTransferFromBytes(*bytes);
            devices.SetSettings(cfg::TextVariant(hostlink::FormatOmronDeviceSettings(*maxTransfer)).get());
        } else {
            maxTransfer = hostlink::ParseOmronDeviceSettings(SettingsValueText(settings.get()).value_or(""));
        }
    } else {
        throw std::runtime_error("the device settings are neither text nor bytes");
    }
    // Settings that cannot be parsed cost one notice and give 25; a value that parses but is out
    // of range is left to the loop in ReadRecord.
    if (!maxTransfer) {
        MessageBox(kUnrecognised);
    }
    maxTransfer_ = maxTransfer.value_or(kDefaultMaxTransfer);
}

void COmronDeviceDlg::ReadRecord() {
    const IVEXADevices& devices = SelectDevice();
    model_ = devices.GetProtocol();
    const long unit = hostlink::UnitOf(devices.GetAddress());
    // The range is tested before narrowing to int, so 40000 becomes -1 rather than passing as some
    // other unit; the loop below then reports it and sets 0.
    unit_ = unit < 0 || unit > 32767 ? -1 : static_cast<int>(unit);  // out of any range: corrected below
    const std::string resource = devices.GetCommResource();
    // Searching from -1 covers the whole list. A stored resource that is no longer listed is
    // dropped, and resource_ keeps the entry from FillLists.
    if (Combo(kResource).FindStringExact(-1, resource) != ui::CB_ERR) {
        resource_ = resource;
    } else {
        MessageBox("The specified comm resource name is invalid.  Using default.");
    }
    ReadSettings(devices);
    // Each pass repairs one fault and checks again, so a bad address and a bad model give two
    // notices in turn. The loop ends only because the defaults themselves pass the check; a new
    // default has to do so as well.
    for (WORD code; (code = hostlink::CheckOmronDeviceSettings(unit_, model_, maxTransfer_)) != 0;) {
        switch (code) {
            case 1:
                MessageBox("The address specified is invalid.  Using default.");
                unit_ = 0;
                break;
            case 2:
                MessageBox("The type specified is invalid.  Using default.");
                model_ = kDefaultModel;
                break;
            default:
                MessageBox("The maximum transfer specified is invalid.  Using default.");
                maxTransfer_ = kDefaultMaxTransfer;
                break;
        }
    }
}

bool COmronDeviceDlg::CheckFields() {
    // The settings are checked before the name, and the first fault ends the check, so the user
    // sees one message at a time.
    switch (hostlink::CheckOmronDeviceSettings(unit_, model_, maxTransfer_)) {
        case 0: break;
        case 1: MessageBox("The address specified is invalid.\nValid range is 0 to 31"); return false;
        case 2: MessageBox("The type specified is invalid."); return false;
        default: MessageBox("The maximum transfer specified is invalid.\nValid range is 0 to 9999"); return false;
    }
    if (name_.empty()) {
        MessageBox(kNameRequired, ui::MB_ICONWARNING);
        return false;
    }
    return true;
}

void COmronDeviceDlg::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.SetProtocol(model_);
    // The flags and the rate have no control in this dialog; every save sets them to these fixed
    // values, whatever the row held before.
    devices.SetDeviceFlag2(FALSE);
    devices.SetDeviceFlag1(FALSE);
    devices.SetRate(1000);
    // The address column holds text, so the unit is written in decimal; ReadRecord turns it back
    // with UnitOf.
    devices.SetAddress(std::to_string(unit_));
    devices.SetCommResource(resource_);
    devices.SetSettings(cfg::TextVariant(hostlink::FormatOmronDeviceSettings(maxTransfer_)).get());
}

std::vector<cfg::DialogTool> COmronDeviceDlg::Tools() const {
    return {{kName, 1010}, {kModel, 1011}, {kResource, 1012}, {kUnit, 1013}, {kMaxTransfer, 1014}};
}

}  // namespace qy::baskelcfg
