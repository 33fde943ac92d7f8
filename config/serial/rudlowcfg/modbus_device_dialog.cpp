/*
 * Edits one slave device's row, with RecordDialog supplying the frame and the overrides here the
 * steps. The members hold the values in between: ReadRecord fills them, DoDataExchange moves them
 * to and from the controls, CheckFields judges them and WriteFields stores them. The getters and
 * setters of devices_ take no name, so a Select must come before them. CheckFields must also have
 * passed before WriteFields, which relies on its limits for the rate and the register width.
 */
#include "config/serial/rudlowcfg/modbus_device_dialog.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "config/framework/list_queries.h"
#include "config/serial/rudlowcfg/rudlow_strings.h"
#include "framework/base/array_bytes.h"
#include "platform/com/variant_values.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/modbus/modbus_device_settings.h"

namespace qy::cfg::rudlow {
namespace {

constexpr const char* kProtocol = "RTU";
constexpr int kMaxSlaveAddress = 255;
constexpr unsigned kMaxTimeout = 2147483647u;
constexpr double kMaxRate = 2147483647.0;

ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(102, "Modbus Device Configuration")
        .GroupBox("Attributes")
        .Label("Device Name:").Edit(kDeviceName)
        .Label("Comm Resource:").DropList(kDeviceResource, ui::CBS_SORT)
        .Label("Address:").Edit(kSlaveAddress)
        .Label("Retry Count").Edit(kRetryCount)
        .Label("Rate(msec):").Edit(kDeviceRate)
        .Label("Register Width:").DropList(kRegisterWidth, 0, {"2-bytes", "4-bytes"})
        .Label("Timeout (msec):").Edit(kDeviceTimeout)
        .GroupBox("Transfer Maximums")
        .Label("Discrete Inputs:").Edit(kMaxDiscretes)
        .Label("Coils:").Edit(kMaxCoils)
        .Label("Input Regs:").Edit(kMaxIRegs)
        .Label("Holding Regs:").Edit(kMaxHRegs)
        .OkCancel()
        .Build();
}

// The leading decimal digits of an address text (0 when there are none or they do not fit).
int LeadingNumber(const std::string& text) {
    // Parsing stops at the first character that is no digit, so "17abc" gives 17, while " 17"
    // gives 0 because leading blanks are not skipped. A minus sign is accepted: "-5" gives -5,
    // which the address range in DoDataExchange refuses.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

}  // namespace

CModbusDeviceDlg::CModbusDeviceDlg(const DialogLibrary& library, const IManager& manager,
                                   const IVEXADevices& devices)
    : RecordDialog(DeviceTemplate(), library, manager, true), devices_(devices) {
    SetDefaults();
}

CModbusDeviceDlg::CModbusDeviceDlg(const std::string& name, const DialogLibrary& library, const IManager& manager,
                                   const IVEXADevices& devices)
    : RecordDialog(DeviceTemplate(), library, manager, false), devices_(devices) {
    // Defaults come first because a row without settings leaves them in place, and because
    // SetDefaults would overwrite the name assigned next.
    SetDefaults();
    name_ = name;
    original_ = name;
}

void CModbusDeviceDlg::SetDefaults() {
    name_ = "New Device";
    resource_.clear();
    address_ = 1;
    rate_ = 1000.0;
    SetSettingsDefaults();
}

// Kept apart from SetDefaults so that ReadSettings can fall back to these values without losing
// the address, rate and resource already read from the row.
void CModbusDeviceDlg::SetSettingsDefaults() {
    widthIndex_ = 0;
    retryCount_ = 2;
    timeout_ = 1000;
    maxCoils_ = 1000;
    maxDiscretes_ = 1000;
    maxHRegs_ = 100;
    maxIRegs_ = 100;
}

void CModbusDeviceDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kDeviceName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_CBString(dx, kDeviceResource, resource_);
    ui::DDV_MaxChars(dx, resource_, 256);
    ui::DDX_Text(dx, kSlaveAddress, address_);
    ui::DDV_MinMaxInt(dx, address_, 0, kMaxSlaveAddress);
    ui::DDX_Text(dx, kRetryCount, retryCount_);
    ui::DDV_MinMaxUInt(dx, retryCount_, 1, 100);
    // The rate passes without a range here; CheckFields judges it, since the limits apply to its
    // whole part.
    ui::DDX_Text(dx, kDeviceRate, rate_);
    ui::DDX_CBIndex(dx, kRegisterWidth, widthIndex_);
    ui::DDX_Text(dx, kDeviceTimeout, timeout_);
    ui::DDV_MinMaxUInt(dx, timeout_, 0, kMaxTimeout);
    ui::DDX_Text(dx, kMaxDiscretes, maxDiscretes_);
    ui::DDV_MinMaxUInt(dx, maxDiscretes_, 1, 2048);
    ui::DDX_Text(dx, kMaxCoils, maxCoils_);
    ui::DDV_MinMaxUInt(dx, maxCoils_, 1, 2048);
    ui::DDX_Text(dx, kMaxIRegs, maxIRegs_);
    ui::DDV_MinMaxUInt(dx, maxIRegs_, 1, 128);
    ui::DDX_Text(dx, kMaxHRegs, maxHRegs_);
    ui::DDV_MinMaxUInt(dx, maxHRegs_, 1, 128);
}

void CModbusDeviceDlg::FillLists() {
    std::vector<std::string> names;
    // A new device goes on even when the listing fails. If no name is left to choose, resource_
    // stays empty and CheckFields refuses the record.
    if (!CommResourceNames(manager_, *library_.strings, library_.serverName, names) && !IsNewRecord()) {
        // Nothing of the row has been read: the dialog cannot show it.
        throw std::runtime_error("the communication resources could not be listed");
    }
    ui::ComboBox& list = Combo(kDeviceResource);
    for (const std::string& name : names) list.AddString(name);
    // The list sorts its entries, so entry 0 is the first in sort order and not necessarily
    // names[0].
    if (IsNewRecord() && list.GetCount() > 0) resource_ = list.GetLBText(0);
}

void CModbusDeviceDlg::ReadRecord() {
    // Selects by original_, the name the row was opened under, because name_ follows the edit
    // control and may change.
    devices_.Select(FALSE, library_.serverName, original_);
    rate_ = static_cast<double>(devices_.GetRate());
    address_ = LeadingNumber(devices_.GetAddress());
    resource_ = devices_.GetCommResource();
    ReadSettings();
}

// Handles three shapes of the stored value: a string is parsed, a byte array is decoded and
// written back as a string, and anything else leaves the defaults. It works on the row ReadRecord
// has selected.
void CModbusDeviceDlg::ReadSettings() {
    const ComVariant value = devices_.GetSettings();
    modbus::ModbusDeviceSettings settings;
    if (value.get().vt == VT_BSTR) {
        // Text that does not parse resets the settings members alone; the row keeps its text until
        // WriteFields runs.
        if (!modbus::ParseModbusDeviceSettings(BstrToUtf8(value.get().bstrVal), settings)) {
            MessageBox(kUnrecognisedDeviceText);
            SetSettingsDefaults();
            return;
        }
    } else if ((value.get().vt & VT_ARRAY) != 0 && (value.get().vt & VT_BYREF) == 0) {
        // The legacy bytes, read as the server reads them, become the settings string at once: the row is
        // converted even when the dialog is then cancelled.
        settings = modbus::DecodeLegacyModbusSettings(ArrayBytes(value.get().parray));
        devices_.SetSettings(TextVariant(modbus::FormatModbusDeviceSettings(settings)).get());
    } else {
        return;  // no settings: the defaults stay
    }
    // Any width other than 2 appears as "4-bytes", which CheckFields refuses until the entry is
    // changed.
    widthIndex_ = settings.registerWidth == 2 ? 0 : 1;
    // Values a row of another tool may hold outside the edits' ranges are shown as they are; the exchange
    // refuses them on OK.
    retryCount_ = static_cast<unsigned>(settings.retryCount);
    // A stored -1 turns into 4294967295 here, which is above the exchange's upper limit of
    // 2147483647.
    timeout_ = static_cast<unsigned>(settings.timeout);
    maxCoils_ = static_cast<unsigned>(settings.maxCoils);
    maxDiscretes_ = static_cast<unsigned>(settings.maxDiscretes);
    maxHRegs_ = static_cast<unsigned>(settings.maxHRegs);
    maxIRegs_ = static_cast<unsigned>(settings.maxIRegs);
}

// The tests run in order and stop at the first failure, so one message appears at a time.
bool CModbusDeviceDlg::CheckFields() {
    if (!NameGiven(kDeviceName, name_)) return false;
    if (rate_ <= 0.0) {
        MessageBox(45006);
        return false;
    }
    // The rate is stored as whole milliseconds: a fraction of one would be stored as 0.
    if (!(std::trunc(rate_) >= 1.0 && std::trunc(rate_) <= kMaxRate)) {
        MessageBox(string_id::kRateRange);
        return false;
    }
    if (widthIndex_ != 0) {
        MessageBox(45007);
        return false;
    }
    if (resource_.empty()) {
        MessageBox(string_id::kChooseResource, ui::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

void CModbusDeviceDlg::CreateRecord() { devices_.Select(TRUE, library_.serverName, name_); }

void CModbusDeviceDlg::RenameRecord() { devices_.SetName(name_); }

void CModbusDeviceDlg::WriteFields() {
    // The protocol and both flags are written with fixed values on each save, whatever the row
    // held before.
    devices_.SetProtocol(kProtocol);
    devices_.SetDeviceFlag2(FALSE);
    devices_.SetDeviceFlag1(FALSE);
    // CheckFields has limited the whole part to 1 to 2147483647, so it fits a 32-bit LONG.
    devices_.SetRate(static_cast<LONG>(std::trunc(rate_)));
    devices_.SetAddress(std::to_string(address_));
    devices_.SetCommResource(resource_);
    modbus::ModbusDeviceSettings settings;
    // Can be a constant because CheckFields lets nothing but index 0, the 2-byte width, through.
    settings.registerWidth = 2;
    settings.retryCount = static_cast<std::int32_t>(retryCount_);
    // The exchange caps the time-out at 2147483647, so the conversion to a signed number cannot
    // turn it negative.
    settings.timeout = static_cast<std::int32_t>(timeout_);
    settings.maxCoils = static_cast<std::int32_t>(maxCoils_);
    settings.maxDiscretes = static_cast<std::int32_t>(maxDiscretes_);
    settings.maxHRegs = static_cast<std::int32_t>(maxHRegs_);
    settings.maxIRegs = static_cast<std::int32_t>(maxIRegs_);
    devices_.SetSettings(TextVariant(modbus::FormatModbusDeviceSettings(settings)).get());
}

// Deletes by name_, the same key CreateRecord used.
void CModbusDeviceDlg::DeleteCreatedRecord() { devices_.Delete(library_.serverName, name_); }

std::vector<DialogTool> CModbusDeviceDlg::Tools() const {
    return {{kDeviceName, 1016},   {kRetryCount, 1017},     {kSlaveAddress, 1018}, {kDeviceTimeout, 1019},
            {kRegisterWidth, 1020}, {kDeviceResource, 1021}, {kMaxDiscretes, 1022}, {kMaxCoils, 1023},
            {kMaxIRegs, 1024},     {kMaxHRegs, 1025},       {kDeviceRate, 1026}};
}

}  // namespace qy::cfg::rudlow
