/*
 * Edits one item of a Modbus device, checking it against that device's transfer limits. The limits
 * come from the device's row, then the item's row fills the members, its address text being split
 * into format, reference and register number. CheckFields works out quantity_ and vtName_,
 * WriteFields stores them and builds addressText_, and CopyOut hands the results to the caller.
 * The three depend on one another in that order.
 */
#include "config/serial/rudlowcfg/modbus_item_dialog.h"

#include "config/framework/type_maps.h"
#include "config/serial/rudlowcfg/rudlow_strings.h"
#include "framework/base/status_error.h"
#include "platform/com/variant_values.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/ui_services.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_status.h"

namespace qy::cfg::rudlow {
namespace {

// The dialog counts addresses from 1 and the stored text from 0, so 1 to 65536 here stands for
// offsets 0 to 65535.
constexpr int kMaxAddress = 65536;

// The data-type list starts empty because its entries depend on the reference and format;
// FillDataTypes supplies them. The reference list is sorted, and its texts must keep sorting into
// the order ReferenceOfIndex expects.
ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(103, "Modbus Item Configuration")
        .Label("Item Name:").Edit(kItemName)
        .Label("Device:").Edit(kItemDevice, ui::ES_READONLY)
        .Label("Reference:").DropList(kItemReference, ui::CBS_SORT, {"0X Coil", "1X ICoil", "3X IReg", "4X HReg"})
        .Label("Data Format:").DropList(kItemFormat, 0, {"HEX", "BCD"})
        .Label("Data Type:").DropList(kItemDataType)
        .Label("Address:").Edit(kItemAddress)
        .Label("Item Count:").Edit(kItemCount)
        .Label("Advise Rate(msec):").Edit(kItemRate)
        .CheckBox(kItemOnDataChange, "On data change")
        .OkCancel()
        .Build();
}

}  // namespace

CModbusItemDlg::CModbusItemDlg(const std::string& device, const DialogLibrary& library, const IManager& manager,
                               const IVEXADevices& devices, const IVEXAItems& items)
    : CModbusItemDlg(true, device, std::string(), library, manager, devices, items) {}

CModbusItemDlg::CModbusItemDlg(const std::string& device, const std::string& item, const DialogLibrary& library,
                               const IManager& manager, const IVEXADevices& devices, const IVEXAItems& items)
    : CModbusItemDlg(false, device, item, library, manager, devices, items) {}

// Both public constructors end here. For a new item the name given is empty and is not used, so
// the default name stays.
CModbusItemDlg::CModbusItemDlg(bool isNew, const std::string& device, const std::string& item,
                               const DialogLibrary& library, const IManager& manager, const IVEXADevices& devices,
                               const IVEXAItems& items)
    : RecordDialog(ItemTemplate(), library, manager, isNew), devices_(devices), items_(items) {
    SetDefaults();
    // Must follow SetDefaults, which clears device_.
    device_ = device;
    if (!isNew) {
        name_ = item;
        original_ = item;
    }
    // The reference and the format both decide which data types are offered, so the two lists
    // share one handler.
    OnCommand(kItemReference, ui::CBN_SELCHANGE, [this] { OnSelChangeReference(); });
    OnCommand(kItemFormat, ui::CBN_SELCHANGE, [this] { OnSelChangeReference(); });
    // Any change of an unreadable address shown is the person's correction of it.
    OnCommand(kItemAddress, ui::EN_CHANGE, [this] {
        // An edit control also reports a change when the program sets its text, so the text is
        // compared: showing the stored address again must not count as a correction. Once the mark
        // is dropped, DoDataExchange treats the field as a number.
        if (unreadableAddress_ && Edit(kItemAddress).GetWindowText() != *unreadableAddress_) unreadableAddress_.reset();
    });
}

// The defaults must agree with one another: position 3 is reference 4, the holding registers, and
// "2-byte UInt" is among the types offered for it in HEX.
void CModbusItemDlg::SetDefaults() {
    name_ = "New Item";
    device_.clear();
    address_ = 1;
    referenceIndex_ = 3;
    formatIndex_ = 0;
    dataType_ = "2-byte UInt";
    rate_ = 1000.0;
    count_ = 1;
    onDataChange_ = 1;
}

void CModbusItemDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kItemName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_Text(dx, kItemDevice, device_);
    ui::DDV_MaxChars(dx, device_, 256);
    if (unreadableAddress_) {
        // Shown as stored until the person changes it; OK refuses it meanwhile (a stored "17" must not pass
        // for register 17 of the reference shown).
        std::string shown = *unreadableAddress_;
        // Exchanges a local copy, so the stored text kept in unreadableAddress_ is not
        // overwritten.
        ui::DDX_Text(dx, kItemAddress, shown);
        if (dx.Saving()) {
            dx.Fail("The \"" + FieldLabel(kItemAddress) + "\" stored, \"" + shown +
                    "\", is none the server can read: type the register number (1 to " + std::to_string(kMaxAddress) +
                    ").");
        }
    } else {
        ui::DDX_Text(dx, kItemAddress, address_);
        ui::DDV_MinMaxInt(dx, address_, 1, kMaxAddress);
    }
    ui::DDX_CBIndex(dx, kItemReference, referenceIndex_);
    ui::DDX_CBIndex(dx, kItemFormat, formatIndex_);
    ui::DDX_CBString(dx, kItemDataType, dataType_);
    ui::DDX_Text(dx, kItemRate, rate_);
    ui::DDX_Text(dx, kItemCount, count_);
    ui::DDV_MinMaxInt(dx, count_, 1, 2048);
    ui::DDX_Check(dx, kItemOnDataChange, onDataChange_);
}

// The device's maximums, read before the item: without them no item can be checked.
void CModbusItemDlg::FillLists() { ReadDeviceLimits(); }

// A failure is reported here and not passed on. The flag is set last, after both the selection and
// the settings have been read, so any failure leaves it unset and CheckFields refuses the item.
void CModbusItemDlg::ReadDeviceLimits() {
    try {
        devices_.Select(FALSE, library_.serverName, device_);
        limits_ = modbus::ModbusSettingsOfValue(devices_.GetSettings().get());
        limitsKnown_ = true;
    } catch (const DispatchException& error) {
        ui::ReportError(error, ui::MB_OK, this);
    } catch (const OleException& error) {
        ui::ReportError(error, ui::MB_OK, this);
    } catch (...) {
        MessageBox(string_id::kNoDeviceLimits, ui::MB_ICONWARNING);
    }
}

void CModbusItemDlg::ReadRecord() {
    // The record's own row, whatever happened to the device's: a row that cannot be selected ends with 3.
    items_.Select(FALSE, library_.serverName, device_, original_);
    const std::string type = LookupDataTypeName(LookupVTType(items_.GetNativeDataType()));
    // A type without a display name keeps the default from SetDefaults. In the same way a rate
    // that is not VT_R8 or a count that is not VT_I4 leaves 1000 or 1 in place.
    if (!type.empty()) dataType_ = type;
    const ComVariant rate = items_.GetRate();
    if (rate.get().vt == VT_R8) rate_ = rate.get().dblVal;
    onDataChange_ = items_.GetOnDataChange() ? 1 : 0;
    const ComVariant count = items_.GetCount();
    if (count.get().vt == VT_I4) count_ = count.get().lVal;
    ReadAddress(items_.GetAddress());
}

// The members are assigned after the parsing and the range test, so a refused text leaves format,
// reference and address as they were and is kept for display instead.
void CModbusItemDlg::ReadAddress(const std::string& text) {
    try {
        const modbus::ModbusItemAddress read = modbus::ParseModbusItemAddress(text);
        // Compared as a 64-bit number before the cast to int, so a huge offset cannot wrap into
        // the range. Offset 65535 passes and is shown as 65536; offset 65536 is refused.
        if (read.offset >= static_cast<std::uint64_t>(kMaxAddress)) {
            ThrowStatus(modbus::status::kAddressInvalid);
        }
        formatIndex_ = read.format == modbus::DataFormat::kBcd ? 1 : 0;
        referenceIndex_ = IndexOfReference(read.reference);
        address_ = static_cast<int>(read.offset) + 1;
    } catch (const StatusError& error) {
        // The server's own message for the address; a text with too few or too many fields is an address
        // it cannot read.
        const DWORD code = error.status() == modbus::status::kReferenceInvalid ? modbus::status::kReferenceInvalid
                                                                                : modbus::status::kAddressInvalid;
        MessageBox(static_cast<UINT>(code), ui::MB_ICONWARNING);
        unreadableAddress_ = text;
    }
}

// FillDataTypes makes its own choice of entry first, then the stored type replaces it if the list
// offers that type. Otherwise the first choice stands.
void CModbusItemDlg::SelectListEntries() {
    FillDataTypes(referenceIndex_);
    ui::ComboBox& types = Combo(kItemDataType);
    const int stored = types.FindStringExact(-1, dataType_);
    if (stored != ui::CB_ERR) types.SetCurSel(stored);
}

bool CModbusItemDlg::CheckFields() {
    if (!NameGiven(kItemName, name_)) return false;
    // Without the device's maximums the transfer test below would have nothing valid to compare
    // with.
    if (!limitsKnown_) {
        MessageBox(string_id::kNoDeviceLimits, ui::MB_ICONWARNING);
        return false;
    }
    const int reference = ReferenceOfIndex(referenceIndex_);
    const VARTYPE vt = LookupDataTypeByName(dataType_);
    DWORD byteCount = 0;
    // Takes the offset counted from 0, hence address_ - 1, and fills quantity_, which WriteFields
    // needs for bit items.
    const DWORD code = modbus::CheckTransferLimits(
        modbus::MaxTransferBytes(limits_, static_cast<DWORD>(reference)), static_cast<DWORD>(limits_.registerWidth),
        static_cast<DWORD>(address_ - 1), vt, static_cast<DWORD>(count_), static_cast<DWORD>(reference),
        formatIndex_ == 1 ? modbus::kFormatBcd : modbus::kFormatHex, quantity_, byteCount);
    if (code != 0) {
        // The refusal code serves directly as the string id, so the string table must hold a text
        // under the same number; SetItemCheckTexts puts them there.
        MessageBox(static_cast<UINT>(code), ui::MB_ICONWARNING);
        return false;
    }
    // Set after the item has been accepted; WriteFields and CopyOut both use it.
    vtName_ = LookupVTName(vt);
    return true;
}

void CModbusItemDlg::CreateRecord() { items_.Select(TRUE, library_.serverName, device_, name_); }

void CModbusItemDlg::RenameRecord() { items_.SetName(name_); }

void CModbusItemDlg::WriteFields() {
    items_.SetNativeDataType(vtName_);
    // ReadRecord takes a rate only as VT_R8 and a count only as VT_I4, so the kinds written here
    // and there must stay in step.
    items_.SetRate(RealVariant(rate_).get());
    items_.SetOnDataChange(onDataChange_ != 0 ? TRUE : FALSE);
    items_.SetCount(LongVariant(count_).get());
    const int reference = ReferenceOfIndex(referenceIndex_);
    // BCD is marked by a prefix and HEX by none.
    std::string text = formatIndex_ == 1 ? "B:" : "";
    text += std::to_string(reference) + ":";
    // Coils and holding registers can be written; the coil count of a bit item is what one read moves.
    items_.SetAccess(reference == 0 || reference == 4 ? 2 : 0);
    // Register items skip this, leaving the bit count of the row untouched.
    if (modbus::IsBitReference(static_cast<DWORD>(reference))) {
        items_.SetBitCount(LongVariant(static_cast<LONG>(quantity_)).get());
    }
    // Completes the text ReadAddress takes apart again: BCD, holding registers and address 17 give
    // "B:4:16", while HEX, coils and address 1 give "0:0".
    text += std::to_string(address_ - 1);
    items_.SetAddress(text);
    addressText_ = text;
}

// Uses the same server, device and name as CreateRecord, so it removes the row made there.
void CModbusItemDlg::DeleteCreatedRecord() { items_.Delete(library_.serverName, device_, name_); }

// The address text and type name are results of WriteFields and CheckFields, so they describe the
// item once both have run.
void CModbusItemDlg::CopyOut(RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = addressText_;
    request.item.nativeDataType = vtName_;
    request.item.count = count_;
    request.item.onDataChange = onDataChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

std::vector<DialogTool> CModbusItemDlg::Tools() const {
    return {{kItemName, 1027},         {kItemDevice, 1028}, {kItemAddress, 1029}, {kItemDataType, 1030},
            {kItemReference, 1031},    {kItemOnDataChange, 1032}, {kItemRate, 1033}, {kItemFormat, 1034},
            {kItemCount, 1035}};
}

}  // namespace qy::cfg::rudlow
