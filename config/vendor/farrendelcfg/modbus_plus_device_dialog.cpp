#include "config/vendor/farrendelcfg/modbus_plus_device_dialog.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "config/framework/dialog/record_values.h"
#include "config/vendor/farrendelcfg/farrendel_library.h"
#include "framework/configload/configdb/settings_value.h"
#include "platform/ui/data_exchange.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

namespace qy::farrendelcfg {
namespace {

using namespace device_control;

constexpr int kMaxPath = 17;
constexpr unsigned kMaxRetryCount = 100;
constexpr unsigned kMaxTransferBytes = 256;
// The rate is a signed 32-bit number of milliseconds in the row, and the time-out one in the settings text.
constexpr std::int32_t kMaxSigned = std::numeric_limits<std::int32_t>::max();
constexpr unsigned kMaxTimeout = static_cast<unsigned>(kMaxSigned);
constexpr double kMaxRate = kMaxSigned;

ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(101, "QY-Modbus+ Device Configuration")
        .Label("Device Name")
        .Edit(kName)
        .GroupBox("Device Attributes")
        .Label("Comm Resource")
        .DropList(kResource, ui::CBS_SORT)
        .Label("Transaction Path")
        .Edit(kPath)
        .Label("Retry Count")
        .Edit(kRetryCount, ui::ES_NUMBER)
        .Label("Register Width")
        .DropList(kRegisterWidth, 0, {"2", "4"})
        .Label("Timeout (msec)")
        .Edit(kTimeout, ui::ES_NUMBER)
        .Label("Max. Byte Transfer")
        .Edit(kMaxTransfer)
        .Label("Advise Rate (msec)")
        .Edit(kRate, ui::ES_NUMBER)
        .OkCancel()
        .Build();
}

}  // namespace

CModbusPlusDeviceDlg::CModbusPlusDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                                           cfg::CommResourceLister resources)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(resources), std::nullopt) {}

CModbusPlusDeviceDlg::CModbusPlusDeviceDlg(const std::string& device, const cfg::DialogLibrary& library,
                                           cfg::ConfigDatabase& database, cfg::CommResourceLister resources)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(resources), device) {}

void CModbusPlusDeviceDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kRate, rate_);
    if (dx.Saving() && rate_ > kMaxRate) dx.Fail(ui::RangeText("1", std::to_string(kMaxSigned), true));
    ui::DDX_CBIndex(dx, kRegisterWidth, widthIndex_);
    // The resource goes to the list by selection (ReadRecord), whole names only; OK reads it back.
    if (dx.Saving()) {
        ui::DDX_CBStringExact(dx, kResource, resource_);
        ui::DDV_MaxChars(dx, resource_, cfg::kMaxRecordName);
    }
    ui::DDX_Text(dx, kRetryCount, retryCount_);
    ui::DDV_MinMaxUInt(dx, retryCount_, 1, kMaxRetryCount);
    ui::DDX_Text(dx, kTimeout, timeout_);
    ui::DDV_MinMaxUInt(dx, timeout_, 0, kMaxTimeout);
    ui::DDX_Text(dx, kPath, path_);
    ui::DDV_MaxChars(dx, path_, kMaxPath);
    ui::DDX_Text(dx, kMaxTransfer, maxTransfer_);
    ui::DDV_MinMaxUInt(dx, maxTransfer_, 1, kMaxTransferBytes);
}

void CModbusPlusDeviceDlg::FillLists() { resource_ = FillResources(kResource); }

void CModbusPlusDeviceDlg::ReadRecord() {
    const IVEXADevices& devices = SelectDevice();
    rate_ = static_cast<double>(devices.GetRate());
    path_ = devices.GetAddress();
    // Only the whole name selects an entry: a prefix would move the device to another resource.
    const std::string stored = devices.GetCommResource();
    const int entry = cfg::FindResourceEntry(Combo(kResource), stored);
    Combo(kResource).SetCurSel(entry);
    resource_ = entry != ui::CB_ERR ? stored : std::string();
    const std::optional<std::string> text = SettingsValueText(devices.GetSettings().get());
    modbusplus::ModbusPlusDeviceSettings settings;
    if (text && modbusplus::ParseModbusPlusDeviceSettings(*text, settings)) {
        // Values outside the edits' ranges are shown as stored (a negative one as the unsigned number %d
        // wrote it from); the exchange refuses them on OK.
        widthIndex_ = settings.registerWidth == 2 ? 0 : 1;
        retryCount_ = static_cast<unsigned>(settings.retryCount);
        timeout_ = static_cast<unsigned>(settings.timeout);
        maxTransfer_ = static_cast<unsigned>(settings.maxTransfer);
    } else {
        widthIndex_ = 0;
        retryCount_ = 2;
        timeout_ = 1000;
        maxTransfer_ = 1000;  // the server's default, beyond the dialog's range: OK asks for 1 to 256
    }
}

bool CModbusPlusDeviceDlg::CheckFields() {
    // Stored as whole milliseconds: a rate below 1 would be stored as 0.
    if (!(rate_ >= 1.0)) return RefuseField(kRate, message::kRateNotPositive, ui::MB_OK);
    if (widthIndex_ != 0) return RefuseField(kRegisterWidth, message::kWidthNotSupported, ui::MB_OK);
    // The server cannot load a device without its resource (a stored one the list lacks selects none).
    return ResourceGiven(kResource);
}

void CModbusPlusDeviceDlg::RenameRecord() {
    // By the name it was opened with: the library-wide wrapper may have been pointed at another row since.
    SelectDevice();
    DeviceRecordDialog::RenameRecord();
}

void CModbusPlusDeviceDlg::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.SetDeviceFlag2(FALSE);
    devices.SetDeviceFlag1(FALSE);
    devices.SetRate(static_cast<LONG>(std::trunc(rate_)));
    devices.SetAddress(path_);
    devices.SetCommResource(resource_);
    modbusplus::ModbusPlusDeviceSettings settings;
    settings.registerWidth = 2;
    settings.retryCount = static_cast<std::int32_t>(retryCount_);
    settings.timeout = static_cast<std::int32_t>(timeout_);
    settings.maxTransfer = static_cast<std::int32_t>(maxTransfer_);
    devices.SetSettings(cfg::TextVariant(modbusplus::FormatModbusPlusDeviceSettings(settings)).get());
}

std::vector<cfg::DialogTool> CModbusPlusDeviceDlg::Tools() const {
    return {{kName, 1010},       {kResource, 1011}, {kPath, 1013},        {kRetryCount, 1015},
            {kRegisterWidth, 1017}, {kTimeout, 1018}, {kMaxTransfer, 1019}, {kRate, 1020}};
}

}  // namespace qy::farrendelcfg
