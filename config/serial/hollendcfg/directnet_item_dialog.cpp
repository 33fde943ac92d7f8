/*
 * Edits one DirectNET item row, with the device's controller family as the starting point.
 * FillLists reads the family from the device row, the family decides the areas, and the area's
 * width decides the data types, so every later lookup depends on that order. Handlers keep type,
 * count and address consistent while the user edits, and CheckFields passes the result to the
 * server's own item check. WriteFields joins area code and address into one text and keeps it in
 * written_, from which CopyOut returns it to the caller.
 */
#include "config/serial/hollendcfg/directnet_item_dialog.h"

#include <cmath>

#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/record_values.h"
#include "config/framework/type_maps.h"
#include "config/serial/hollendcfg/directnet_config_checks.h"
#include "config/serial/hollendcfg/hollendcfg_strings.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/hollend/protocol/directnet_references.h"

namespace qy::cfg::hollend {
namespace {

// IsBoolean in the header compares with the same literal, so the two must be changed together.
constexpr const char* kBoolean = "Boolean";
// The largest advise rate the item check takes as a whole number of milliseconds.
constexpr double kLargestRate = 2147483647.0;

ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(142, "DirectNET Item Configuration")
        .Label("Name")
        .Edit(kItemName)
        .Label("Device")
        .Edit(kItemDevice, ui::ES_READONLY)
        .Label("Memory Type")
        .DropList(kMemoryType)
        .Label("Data Type")
        .DropList(kDataType)
        .Label("Item Address (octal)")
        .Edit(kItemAddress, ui::ES_NUMBER)
        .Label("Item Count")
        .Edit(kItemCount, ui::ES_NUMBER)
        .Label("Advise Rate (msec)")
        .Edit(kAdviseRate)
        .CheckBox(kOnChange, "On data change")
        .OkCancel()
        .Build();
}

// The address box takes digits only, which still lets 8 and 9 through. Finding them separately
// allows a clearer message than a failed octal parse.
bool HasEightOrNine(const std::string& text) { return text.find_first_of("89") != std::string::npos; }

// Sixteen characters are enough: a 32-bit value needs at most 11 octal digits and the terminator.
// The value 16 becomes "20".
std::string Octal(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(value));
    return text;
}

}  // namespace

CDirectNETItemDialog::CDirectNETItemDialog(const DialogLibrary& library, ConfigDatabase& database,
                                           const RecordDialogRequest& request)
    : ItemRecordDialog(ItemTemplate(), library, database, request.device, ExistingRecordName(request)) {
    // Area and data type remain empty after this; FillLists chooses them for a new item and
    // ReadRecord for a stored one.
    SetDefaults();
    OnCommand(kMemoryType, ui::CBN_SELCHANGE, [this] { OnSelChangeMemoryType(); });
    OnCommand(kDataType, ui::CBN_SELCHANGE, [this] { OnSelChangeDataType(); });
    OnCommand(kItemAddress, ui::EN_KILLFOCUS, [this] { OnKillFocusAddress(); });
}

void CDirectNETItemDialog::SetDefaults() {
    area_.clear();
    dataType_.clear();
    address_ = "0";
    count_ = 1;
    rate_ = 1000.0;
    onChange_ = 1;
}

// The address comes from written_, which only WriteFields sets, so the request is complete only
// after the row was written. The type goes from its display name through the VARTYPE to the VT
// name, as in the row.
void CDirectNETItemDialog::CopyOut(RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = written_;
    request.item.nativeDataType = LookupVTName(LookupDataTypeByName(dataType_));
    request.item.count = count_;
    request.item.onDataChange = onChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

void CDirectNETItemDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kItemName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_Text(dx, kItemDevice, device_);
    ui::DDX_CBStringExact(dx, kMemoryType, area_);
    ui::DDX_CBStringExact(dx, kDataType, dataType_);
    ui::DDX_Text(dx, kItemAddress, address_);
    ui::DDX_Text(dx, kItemCount, count_);
    ui::DDX_Text(dx, kAdviseRate, rate_);
    // The check takes the rate as a whole number of milliseconds: a rate it cannot hold is refused here.
    ui::DDV_MinMaxDouble(dx, rate_, 0.0, kLargestRate);
    ui::DDX_Check(dx, kOnChange, onChange_);
}

// Goes from name to area code to table entry, since the table is searched by code. The 0 for an
// unknown area leaves Boolean as the sole data type.
int CDirectNETItemDialog::WidthOf(const std::string& areaName) const {
    const dnet::AreaInfo* area = dnet::FindArea(family_, dnet::LookupDirectNETAreaCode(family_, areaName));
    return area != nullptr ? area->width : 0;
}

std::string CDirectNETItemDialog::AreaCode() const {
    return std::string(dnet::LookupDirectNETAreaCode(family_, area_));
}

// Boolean is at position 0, the unsigned type at 1 and the signed one at 2 for either width.
// OnSelChangeMemoryType relies on these matching positions. Clearing the list also drops its
// selection.
void CDirectNETItemDialog::FillDataTypes(const std::string& areaName) {
    ui::ComboBox& types = Combo(kDataType);
    types.ResetContent();
    types.AddString(kBoolean);
    const int width = WidthOf(areaName);
    if (width == 8) {
        types.AddString("1-byte UInt");
        types.AddString("1-byte Int");
    } else if (width == 16) {
        types.AddString("2-byte UInt");
        types.AddString("2-byte Int");
    }
}

void CDirectNETItemDialog::FillLists() {
    const IVEXADevices& devices = database_.Devices();
    // Selects the parent device, so the protocol and settings read next belong to this item's
    // device.
    devices.Select(FALSE, library_.serverName, device_);
    family_ = dnet::FamilyOf(devices.GetProtocol());
    const ComVariant settings = devices.GetSettings();
    const StoredDeviceSettings stored = ReadDirectNETDeviceSettings(settings.get());  // throws: neither form
    // The settings are read here only to warn about them; nothing is written back. Numbers out of
    // range and byte arrays that do not parse bring the message, while an incomplete plain text
    // passes without one.
    if (stored.form == StoredDeviceSettings::Form::Unreadable ||
        ((settings.get().vt & VT_ARRAY) != 0 && stored.form == StoredDeviceSettings::Form::Text && !stored.parsed)) {
        MessageBox(text::kUnrecognizedSettings, ui::MB_OK);
    }

    ui::ComboBox& areas = Combo(kMemoryType);
    for (const dnet::AreaInfo& area : dnet::AreasOf(family_)) {
        areas.AddString(std::string(area.name));
    }
    // The placeholder gives the list an entry 0 for a family without areas. CheckFields refuses
    // such a row with 3.
    if (areas.GetCount() == 0) {
        areas.AddString("Unknown");
    }
    if (IsNewRecord()) {
        area_ = areas.GetLBText(0);
        FillDataTypes(area_);
        dataType_ = Combo(kDataType).GetLBText(1);
    }
}

void CDirectNETItemDialog::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    VARTYPE vt = LookupVTType(items.GetNativeDataType());
    const ComVariant rate = items.GetRate();
    // A rate or count stored as another variant type is ignored, which leaves the defaults of 1000
    // and 1.
    if (rate.vt() == VT_R8) rate_ = rate.get().dblVal;
    onChange_ = items.GetOnDataChange() ? 1 : 0;
    std::string address = items.GetAddress();
    const ComVariant count = items.GetCount();
    if (count.vt() == VT_I4) count_ = static_cast<int>(count.get().lVal);

    // The translation is also handed vt, so the data type's name is looked up only after it.
    if (dnet::IsNativeForm(address)) {
        std::string translated;
        // A native address that does not translate keeps the stored text, with no area shown: the user
        // picks one (the check refuses the row until then).
        if (dnet::TranslateDirectNETAddress(family_, address, translated, vt) == 0) {
            address = translated;
        }
    }
    dataType_ = LookupDataTypeName(vt);
    // Splits the area form: "DW:2000" gives code "DW" and address "2000", and anything from a
    // second colon on is dropped. Without a colon the whole text is taken as the code and the
    // address keeps its default "0".
    const std::size_t colon = address.find(':');
    const std::string code = colon == std::string::npos ? address : address.substr(0, colon);
    area_ = std::string(dnet::LookupDirectNETArea(family_, dnet::UpperCase(code)));
    if (colon != std::string::npos) {
        const std::size_t next = address.find(':', colon + 1);
        address_ = address.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
    }
    // A Boolean item has a single element, so a larger stored count is replaced before it is
    // shown.
    if (IsBoolean()) count_ = 1;
    // Needs area_ from the lines above, and must come before the exchange, which looks for
    // dataType_ in this list.
    FillDataTypes(area_);
}

void CDirectNETItemDialog::SelectListEntries() { EnableCount(); }

// The count box is open only for non-Boolean types. The state is set when the dialog opens and
// again after each change of data type.
void CDirectNETItemDialog::EnableCount() { Item(kItemCount).EnableWindow(!IsBoolean()); }

void CDirectNETItemDialog::OnSelChangeMemoryType() {
    const ui::ComboBox& areas = Combo(kMemoryType);
    area_ = areas.GetCurSel() == ui::CB_ERR ? std::string() : areas.GetLBText(areas.GetCurSel());
    // Taken before the list is rebuilt, which loses it. Moving from a 16-bit to an 8-bit area thus
    // turns "2-byte Int" into "1-byte Int", both at position 2.
    const int position = Combo(kDataType).GetCurSel();
    FillDataTypes(area_);
    Combo(kDataType).SetCurSel(position);
    const ui::ComboBox& types = Combo(kDataType);
    // Read back from the list, because the old position may not exist in a shorter one; dataType_
    // is then emptied.
    dataType_ = types.GetCurSel() == ui::CB_ERR ? std::string() : types.GetLBText(types.GetCurSel());
}

void CDirectNETItemDialog::OnSelChangeDataType() {
    const ui::ComboBox& types = Combo(kDataType);
    dataType_ = types.GetCurSel() == ui::CB_ERR ? std::string() : types.GetLBText(types.GetCurSel());
    // Both the member and the box are set to 1, since the next exchange reads the box. For other
    // types the address may now need moving: a Boolean can sit on any bit, a byte cannot.
    if (IsBoolean()) {
        count_ = 1;
        Item(kItemCount).SetWindowText("1");
    } else {
        CoerceToByte();
    }
    EnableCount();
}

void CDirectNETItemDialog::OnKillFocusAddress() {
    if (!IsBoolean()) CoerceToByte();
}

void CDirectNETItemDialog::CoerceToByte() {
    // Areas of other widths keep their address as typed.
    if (WidthOf(area_) != 8) return;
    // Focus and selection handlers run between exchanges, so the current text is fetched from the
    // box itself.
    address_ = Item(kItemAddress).GetWindowText();
    std::uint16_t value = 0;
    if (!dnet::ParseOctal(address_, value)) {
        // Only a valid octal number is moved; an 8 or a 9 is named now rather than read as another address.
        if (HasEightOrNine(address_)) MessageBox(text::kNotOctal, ui::MB_OK);
        return;
    }
    // Octal "13" is 11, three past a multiple of 8, so it moves down to 8 and the box shows "10".
    // Addresses that already end in 0 stay without a message.
    if (value % 8 != 0) {
        MessageBox(text::kCoercing, ui::MB_OK);
        address_ = Octal(value - value % 8);
        Item(kItemAddress).SetWindowText(address_);
    }
}

bool CDirectNETItemDialog::CheckFields() {
    if (name_.empty()) {
        MessageBox(text::kNameRequired, ui::MB_ICONWARNING);
        return false;
    }
    if (HasEightOrNine(address_)) {
        MessageBox(text::kNotOctal, ui::MB_OK);
        return false;
    }
    std::uint16_t address = 0;
    const VARTYPE vt = LookupDataTypeByName(dataType_);
    // Stands unless a branch below replaces it, so an address that fails to parse is refused with
    // 2.
    WORD refused = 2;  // an address text that is no octal number at all
    if (family_ == dnet::Family::Other) {
        refused = 3;  // no family: no area can be valid, and the server would refuse the row
    } else if (dnet::ParseOctal(address_, address)) {
        // The family goes in as a plain int, so its enumerator values must agree with what the
        // check expects. The rate is rounded, so 999.6 is checked as 1000.
        refused = dnet::CheckDirectNETItemSettings(static_cast<int>(family_), address, AreaCode(), LookupVTName(vt),
                                                   count_, std::lround(rate_));
    }
    if (refused != 0) {
        MessageBox(text::kItemCheckBase + refused, ui::MB_OK);
        return false;
    }
    return true;
}

void CDirectNETItemDialog::WriteFields() {
    const IVEXAItems& items = database_.Items();
    // Both type columns are derived from this one value, the native type as a name and the data
    // type as a number, so they cannot disagree.
    const VARTYPE vt = LookupDataTypeByName(dataType_);
    items.SetNativeDataType(LookupVTName(vt));
    items.SetDataType(static_cast<SHORT>(vt));
    items.SetRate(DoubleVariant(rate_).get());
    items.SetOnDataChange(onChange_ != 0 ? TRUE : FALSE);
    items.SetCount(LongVariant(count_).get());
    items.SetAccess(2);
    // The address is joined as text, without reformatting: code "DW" and "2000" give "DW:2000".
    // CheckFields has already established that it is octal.
    written_ = AreaCode() + ":" + address_;
    items.SetAddress(written_);
    items.SetDevice(device_);
}

// Pairs each input control of the template with its tip, so a new control needs its own entry
// here.
std::vector<DialogTool> CDirectNETItemDialog::Tools() const {
    return {{kItemName, text::kTipItemName},       {kItemDevice, text::kTipDevice},
            {kMemoryType, text::kTipMemoryType},   {kItemAddress, text::kTipItemAddress},
            {kDataType, text::kTipDataType},       {kItemCount, text::kTipItemCount},
            {kAdviseRate, text::kTipAdviseRate},   {kOnChange, text::kTipOnChange}};
}

}  // namespace qy::cfg::hollend
