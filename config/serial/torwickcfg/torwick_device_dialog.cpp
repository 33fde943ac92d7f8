/*
 * Edits a Torwick device row through member variables that DoDataExchange ties to the controls.
 * The constructors fill those members with proposals, ReadRecord replaces them with the stored
 * row, and WriteFields turns them back into database fields. Retry count and time-out are separate
 * in the dialog but share one settings text in the row, so reading and writing must agree on its
 * form.
 */
#include "config/serial/torwickcfg/torwick_device_dialog.h"

#include <utility>

#include "config/framework/dialog/record_values.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/torwick/protocol/torwick_device_settings.h"

namespace qy::torwickcfg {
namespace {

using namespace device_control;

ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(102, "TORWICK Device Configuration")
        .Label("Device Name")
        .Edit(kName)
        .Label("Comm Resource")
        .DropList(kResource, ui::CBS_SORT)
        .Label("Slave Address")
        .Edit(kSlave, ui::ES_NUMBER)
        .Label("Advise Rate")
        .Edit(kRate, ui::ES_NUMBER)
        .Label("Retry count")
        .Edit(kRetries, ui::ES_NUMBER)
        .Label("Timeout")
        .Edit(kTimeout, ui::ES_NUMBER)
        .OkCancel()
        .Build();
}

}  // namespace

CTorwickDeviceDlg::CTorwickDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                                     cfg::CommResourceLister lister)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(lister), std::nullopt) {
    // Runs in the constructor body, after the class's own initializers have set the numeric
    // members to 0, so the proposals are what remains.
    SetDefaults();
}

CTorwickDeviceDlg::CTorwickDeviceDlg(const std::string& device, const cfg::DialogLibrary& library,
                                     cfg::ConfigDatabase& database, cfg::CommResourceLister lister)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(lister), device) {
    SetDefaults();
}

void CTorwickDeviceDlg::SetDefaults() {
    // A default-constructed settings object supplies the retry and time-out proposals, so a new
    // device starts from the values the server's own type holds.
    const torwick::TorwickDeviceSettings proposed;
    slave_ = 0;
    rate_ = 100;
    retries_ = static_cast<int>(proposed.retryCount);
    timeout_ = static_cast<int>(proposed.timeout);
}

void CTorwickDeviceDlg::DoDataExchange(ui::DataExchange& dx) {
    // Each DDV call stands after the DDX call for the same member, so on the way in from the
    // dialog it tests the value just fetched.
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_CBStringExact(dx, kResource, resource_);
    ui::DDV_MaxChars(dx, resource_, 256);
    ui::DDX_Text(dx, kSlave, slave_);
    ui::DDV_MinMaxUInt(dx, slave_, 0, 15);
    ui::DDX_Text(dx, kRate, rate_);
    ui::DDX_Text(dx, kRetries, retries_);
    ui::DDV_MinMaxInt(dx, retries_, 0, 5);
    ui::DDX_Text(dx, kTimeout, timeout_);
    ui::DDV_MinMaxInt(dx, timeout_, 0, 10000);
}

void CTorwickDeviceDlg::FillLists() {
    // A list that cannot be read ends the dialog with 3 (the base), for a new device as for an existing one.
    FillResources(kResource);
    // Takes the entry the list shows after filling as the starting resource; ReadRecord assigns
    // the stored one over it.
    resource_ = Combo(kResource).GetWindowText();
}

void CTorwickDeviceDlg::ReadRecord() {
    const IVEXADevices& devices = SelectDevice();
    resource_ = devices.GetCommResource();
    // Kept as a variant because the field need not hold a string. bstrVal is read only when the
    // type is VT_BSTR, and other types are parsed as empty text.
    const ComVariant settings = devices.GetSettings();
    // The address is text in the row but a number in the dialog; WriteFields converts it back. The
    // limit of 15 is applied in DoDataExchange, not here.
    slave_ = cfg::LeadingDigits(devices.GetAddress());
    rate_ = devices.GetRate();
    // The server's own reading: a field it cannot use keeps its proposal (3 retries, 2000 ms).
    const torwick::TorwickDeviceSettings parsed =
        torwick::ParseTorwickDeviceSettings(settings.vt() == VT_BSTR ? BstrToUtf8(settings.get().bstrVal) : "");
    retries_ = static_cast<int>(parsed.retryCount);
    timeout_ = static_cast<int>(parsed.timeout);
}

void CTorwickDeviceDlg::WriteFields() {
    // No row is selected and no name is written here, so the row to fill must already be current
    // when this is called.
    const IVEXADevices& devices = database_.Devices();
    devices.SetProtocol("P8");
    devices.SetCommResource(resource_);
    devices.SetAddress(std::to_string(slave_));
    devices.SetRate(rate_);
    // 3 retries and 2000 ms are stored as "3:2000", the form ReadRecord hands to the server's
    // parser.
    devices.SetSettings(cfg::TextVariant(std::to_string(retries_) + ":" + std::to_string(timeout_)).get());
}

std::vector<cfg::DialogTool> CTorwickDeviceDlg::Tools() const {
    return {{kName, 1019}, {kResource, 1020}, {kSlave, 1021}, {kRate, 1009}, {kRetries, 1022}, {kTimeout, 1005}};
}

}  // namespace qy::torwickcfg
