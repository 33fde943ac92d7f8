/*
 * Moves one item between its database row, the dialog's controls and the server's address text, in
 * which the operator's address 10 is offset 9. Opening reads the device's limits, then the row of
 * an existing item, and fills the data type list to suit its reference and format. On OK the
 * exchange fills the members, CheckFields tests them together and WriteFields stores them. That
 * order matters: CheckFields sets vtName_ and span_ for WriteFields, and WriteFields sets
 * addressText_ for CopyOut.
 */
#include "config/vendor/farrendelcfg/modbus_plus_item_dialog.h"

#include <stdexcept>

#include "config/framework/dialog/record_values.h"
#include "config/framework/type_maps.h"
#include "config/vendor/farrendelcfg/farrendel_library.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/configdb/settings_value.h"
#include "platform/com/variant_values.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/ui_services.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_status.h"

namespace qy::farrendelcfg {
namespace {

using namespace item_control;

// 1-based: 65536 stands for offset 65535, the last one ReadAddress accepts.
constexpr int kMaxAddress = 65536;
// Bounds the edit alone; a count within it can still fail the transfer check in CheckFields.
constexpr int kMaxCount = 2048;
constexpr double kMaxRate = 4294967296.0;

// Limits of a device whose settings text the server cannot read.
constexpr std::int32_t kUnreadMaxTransfer = 100;

// The order of the entries matters, since reference and format are exchanged by index. The format
// list is unsorted so that HEX stays 0 and BCD 1, which sorting would swap; the reference texts
// are already in sorted order, so CBS_SORT leaves 0X, 1X, 3X and 4X at 0 to 3.
ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(104, "QY-Modbus+ Item Configuration")
        .Label("Item Name")
        .Edit(kName)
        .GroupBox("Item Attributes")
        .Label("Device")
        .Edit(kDevice, ui::ES_READONLY)
        .Label("Address")
        .Edit(kAddress)
        .Label("Reference")
        .DropList(kReference, ui::CBS_SORT, {"0X Coil", "1X ICoil", "3X IReg", "4X HReg"})
        .Label("Data Type")
        .DropList(kDataType, 0,
                  {"Boolean", "1-byte UInt", "2-byte UInt", "4-byte UInt", "1-byte Int", "2-byte Int", "4-byte Int",
                   "4-byte Real", "8-byte Real"})
        .Label("Data Format")
        .DropList(kFormat, 0, {"HEX", "BCD"})
        .Label("Advise Rate(msec)")
        .Edit(kRate)
        .Label("Item Count", kCountLabel)
        .Edit(kCount)
        .CheckBox(kOnDataChange, "On data change")
        .OkCancel()
        .Build();
}

}  // namespace

CModbusPlusItemDlg::CModbusPlusItemDlg(const std::string& device, const cfg::DialogLibrary& library,
                                       cfg::ConfigDatabase& database)
    : CModbusPlusItemDlg(device, std::nullopt, library, database) {}

// The explicit optional selects the private constructor; a plain string would match this
// constructor again and make it delegate to itself.
CModbusPlusItemDlg::CModbusPlusItemDlg(const std::string& device, const std::string& item,
                                       const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : CModbusPlusItemDlg(device, std::optional<std::string>(item), library, database) {}

CModbusPlusItemDlg::CModbusPlusItemDlg(const std::string& device, std::optional<std::string> item,
                                       const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, std::move(item)) {
    // The data types on offer depend on both reference and format, so a change of either runs the
    // same handler.
    OnCommand(kReference, ui::CBN_SELCHANGE, [this] { cfg::rudlow::OnSelChangeReference(*this, kItemTypeLists); });
    OnCommand(kFormat, ui::CBN_SELCHANGE, [this] { cfg::rudlow::OnSelChangeReference(*this, kItemTypeLists); });
}

// Serves both directions, members to controls and back. Each length or range check directly
// follows the transfer of its own field, so a refusal concerns the field just exchanged.
void CModbusPlusItemDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kDevice, device_);
    ui::DDV_MaxChars(dx, device_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kAddress, address_);
    ui::DDV_MinMaxInt(dx, address_, 1, kMaxAddress);
    ui::DDX_Text(dx, kRate, rate_);
    ui::DDV_MinMaxDouble(dx, rate_, 0.0, kMaxRate);
    ui::DDX_Check(dx, kOnDataChange, onDataChange_);
    ui::DDX_Text(dx, kCount, count_);
    ui::DDV_MinMaxInt(dx, count_, 1, kMaxCount);
    ui::DDX_CBIndex(dx, kReference, referenceIndex_);
    ui::DDX_CBIndex(dx, kFormat, formatIndex_);
    // Exchanged by name, not by index as the two lists above, because a type's position depends on
    // which list is loaded.
    ui::DDX_CBStringExact(dx, kDataType, dataType_);
}

// The device's limits, read before the item.
void CModbusPlusItemDlg::FillLists() { ReadDeviceLimits(); }

// Parses into a local and copies two fields, so a failure on the way leaves limits_ at its initial
// values. Exceptions end here with a message instead of passing to the caller, so the dialog can
// still open.
void CModbusPlusItemDlg::ReadDeviceLimits() {
    try {
        const IVEXADevices& devices = database_.Devices();
        devices.Select(FALSE, library_.serverName, OpenedDevice());
        const std::optional<std::string> text = SettingsValueText(devices.GetSettings().get());
        // Caught by the last handler below, which shows the general warning about missing limits.
        if (!text) throw std::runtime_error("the device's settings are neither text nor bytes");
        modbusplus::ModbusPlusDeviceSettings read;
        if (modbusplus::ParseModbusPlusDeviceSettings(*text, read)) {
            limits_.maxTransfer = read.maxTransfer;
            limits_.registerWidth = read.registerWidth;
        } else {
            limits_.maxTransfer = kUnreadMaxTransfer;
            limits_.registerWidth = 2;
        }
    } catch (const DispatchException& error) {
        ui::ReportError(error, ui::MB_OK, this);
    } catch (const OleException& error) {
        ui::ReportError(error, ui::MB_OK, this);
    } catch (...) {
        MessageBox(message::kNoDeviceLimits, ui::MB_ICONWARNING);
    }
}

void CModbusPlusItemDlg::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    vtName_ = items.GetNativeDataType();
    // The row holds the native type name and the list shows display names; the VARTYPE links the
    // two.
    dataType_ = cfg::LookupDataTypeName(cfg::LookupVTType(vtName_));
    const ComVariant rate = items.GetRate();
    // A rate that is not VT_R8 leaves the member's default of 1000; likewise a count that is not
    // VT_I4 leaves 1.
    if (rate.get().vt == VT_R8) rate_ = rate.get().dblVal;
    onDataChange_ = items.GetOnDataChange() ? 1 : 0;
    addressText_ = items.GetAddress();
    const ComVariant count = items.GetCount();
    if (count.get().vt == VT_I4) count_ = count.get().lVal;
    ReadAddress(addressText_);
}

void CModbusPlusItemDlg::ReadAddress(const std::string& text) {
    // Read as the server reads it; what it refuses (a StatusError) is not shown, and the dialog ends with 3.
    const modbus::ModbusItemAddress read = modbus::ParseModbusItemAddress(text);
    // Tested on the wide offset, before the cast to int below: 65535 becomes address 65536, while
    // 65536 is refused.
    if (read.offset >= static_cast<std::uint64_t>(kMaxAddress)) ThrowStatus(modbus::status::kBeyondAddressRange);
    formatIndex_ = read.format == modbus::DataFormat::kBcd ? 1 : 0;
    referenceIndex_ = cfg::rudlow::IndexOfReference(read.reference);
    address_ = static_cast<int>(read.offset) + 1;
}

void CModbusPlusItemDlg::SelectListEntries() {
    // The type list for the reference and format, keeping the stored type when the list offers it.
    cfg::rudlow::FillDataTypes(*this, kItemTypeLists, referenceIndex_);
}

// Tests what single-field ranges cannot: whether reference, type, format, address and count
// together fit one transfer. A false return has already told the operator why.
bool CModbusPlusItemDlg::CheckFields() {
    const int reference = cfg::rudlow::ReferenceOfIndex(referenceIndex_);
    if (reference < 0) {
        return RefuseField(kReference, "Choose a reference in the \"" + FieldLabel(kReference) + "\" field.");
    }
    const VARTYPE vt = cfg::LookupDataTypeByName(dataType_);
    DWORD byteCount = 0;
    // Takes the 0-based offset and returns 0 when the item fits, filling span_ for WriteFields.
    // For example, 125 two-byte holding registers need 250 bytes and fit the default limits; 126
    // would need 252 and do not.
    const DWORD code = modbus::CheckTransferLimits(
        modbusplus::MaxTransferFor(limits_, static_cast<DWORD>(reference)),
        static_cast<DWORD>(limits_.registerWidth), static_cast<DWORD>(address_ - 1), vt, static_cast<DWORD>(count_),
        static_cast<DWORD>(reference), formatIndex_ == 1 ? modbus::kFormatBcd : modbus::kFormatHex, span_, byteCount);
    // Handled apart from the other codes so that the message can name the field to correct.
    if (code == qy::status::kUnknownType) {
        return RefuseField(kDataType, "Choose a data type in the \"" + FieldLabel(kDataType) + "\" field.");
    }
    if (code != 0) {
        MessageBox(static_cast<UINT>(code), ui::MB_ICONWARNING);
        return false;
    }
    // Set after the checks pass, so a refused OK leaves the earlier type name in place.
    vtName_ = cfg::LookupVTName(vt);
    return true;
}

// Selects no row itself: the item's row must already be the current one. Relies on a CheckFields
// that has just succeeded for vtName_ and span_.
void CModbusPlusItemDlg::WriteFields() {
    const IVEXAItems& items = database_.Items();
    items.SetDevice(device_);
    items.SetNativeDataType(vtName_);
    items.SetRate(RealVariant(rate_).get());
    items.SetOnDataChange(onDataChange_ != 0 ? TRUE : FALSE);
    items.SetCount(LongVariant(count_).get());
    const int reference = cfg::rudlow::ReferenceOfIndex(referenceIndex_);
    // HEX has no prefix. BCD with 0X and address 17 gives "B:0:16"; HEX with 4X and address 10
    // gives "4:9".
    std::string text = formatIndex_ == 1 ? "B:" : "";
    text += std::to_string(reference) + ":";
    // Coils and holding registers can be written; a bit item's bit count is the coils or inputs it covers.
    items.SetAccess(reference == 0 || reference == 4 ? 2 : 0);
    if (modbus::IsBitReference(static_cast<DWORD>(reference))) {
        items.SetBitCount(LongVariant(static_cast<LONG>(span_)).get());
    }
    text += std::to_string(address_ - 1);
    items.SetAddress(text);
    addressText_ = text;
}

// The address and type name are the texts WriteFields stored, not the controls' display forms, so
// the caller receives what the row holds.
void CModbusPlusItemDlg::CopyOut(cfg::RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = addressText_;
    request.item.nativeDataType = vtName_;
    request.item.count = count_;
    request.item.onDataChange = onDataChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

std::vector<cfg::DialogTool> CModbusPlusItemDlg::Tools() const {
    return {{kName, 1027},     {kDevice, 1028}, {kAddress, 1029}, {kReference, 1030},    {kDataType, 1031},
            {kFormat, 1032},   {kRate, 1033},   {kCount, 1034},   {kOnDataChange, 1035}};
}

}  // namespace qy::farrendelcfg
