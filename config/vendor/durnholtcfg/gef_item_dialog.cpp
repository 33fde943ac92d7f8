/*
 * Turns the chosen region, offset, access mode, type and count into one item row, and a stored row
 * back into those choices. For a stored item ReadRecord fills the members, splitting the address
 * with ParseItemAddress, and SelectListEntries then shows them in the lists. DoDataExchange moves
 * values between controls and members; CheckFields refuses bad combinations and derives
 * nativeType_ and address_. WriteFields and CopyOut hand out those two derived members, so
 * CheckFields must have succeeded before either runs.
 */
#include "config/vendor/durnholtcfg/gef_item_dialog.h"

#include <algorithm>
#include <vector>

#include "config/framework/dialog/record_values.h"
#include "config/framework/type_maps.h"
#include "config/vendor/durnholtcfg/gef_records.h"
#include "config/vendor/durnholtcfg/gef_strings.h"
#include "platform/ui/data_exchange.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_item_address.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_segments.h"

namespace qy::durnholtcfg {
namespace {

using namespace item_control;

// Bounds both the offset field and ParseItemAddress, so an offset parsed from a stored address
// always passes the range check on OK.
constexpr int kMaxOffset = 32768;

// The list texts are data, not mere captions: the data type's text is looked up in the framework's
// type map and the region's text becomes part of the item address, so rewording an entry changes
// what is stored or found.
ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(131, "GE Item Configuration")
        .Label("Item Name")
        .Edit(kName)
        .Label("Device")
        .Edit(kDevice, ui::ES_READONLY)
        .GroupBox("Attributes")
        .Label("Data Type")
        .DropList(kDataType, 0,
                  {"Boolean", "1-byte UInt", "2-byte UInt", "4-byte UInt", "1-byte Int", "2-byte Int", "4-byte Int",
                   "4-byte Real"})
        .Label("Access Data")
        .DropList(kAccessData, 0,
                  {"%R", "%AI", "%AQ", "%I", "%Q", "%T", "%M", "%G", "%SA", "%SB", "%SC", "%S", "CPU TYPE", "STATE",
                   "DATE"})
        .Label("Item Offset")
        .Edit(kOffset, ui::ES_NUMBER)
        .GroupBox("Access Mode")
        .Radio(kByte, "Byte", ui::WS_GROUP)
        .Radio(kBit, "Bit")
        .Label("Advise Rate (msec)")
        .Edit(kRate, ui::ES_NUMBER)
        .CheckBox(kOnChange, "On data change")
        .Label("Item Count")
        .Edit(kCount, ui::ES_NUMBER)
        .OkCancel()
        .Build();
}

// Whether the server reads the region bit by bit too ("%I:BIT"): the word regions and the special items
// have no bit form.
bool HasBitForm(const std::string& accessData) { return ge::FindSegment(accessData + ":BIT").has_value(); }

// A region is told by its '%'. The list's entries without one are "CPU TYPE", "STATE" and "DATE";
// an empty text counts as special too.
bool IsSpecial(const std::string& accessData) { return accessData.find('%') == std::string::npos; }

}  // namespace

// Splits at every colon: the first part is the region, the last the offset. "%I:BIT:17" gives
// "%I", 17 and bit; "%R:100" has two parts and gives "%R", 100 and byte.
ParsedAddress ParseItemAddress(const std::string& address) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = address.find(':', start);
        parts.push_back(address.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    ParsedAddress parsed;
    parsed.accessData = parts.front();
    const std::int64_t offset = parts.size() > 1 ? ge::LeadingNumber(parts.back()) : 0;
    // An offset outside 1..32768 falls back to 1, so "%R:0" is shown with offset 1.
    parsed.offset = offset < 1 || offset > kMaxOffset ? 1 : static_cast<int>(offset);
    // Only the two-part form is byte access. A special item's lone name therefore sets bit as
    // well, which OnSelChangeAccessData undoes, since such an item has no bit form.
    parsed.bit = parts.size() != 2;
    return parsed;
}

// Reverses ParseItemAddress: "%I", 17 and bit give "%I:BIT:17". For a special item offset and bit
// are ignored, so whatever those fields hold cannot reach its address.
std::string ComposeItemAddress(const std::string& accessData, int offset, bool bit) {
    if (IsSpecial(accessData)) return accessData;
    return accessData + (bit ? ":BIT:" : ":") + std::to_string(offset);
}

CGefItemDlg::CGefItemDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, std::nullopt) {
    SetDefaults();
}

CGefItemDlg::CGefItemDlg(const std::string& device, const std::string& item, const cfg::DialogLibrary& library,
                         cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, item) {
    SetDefaults();
}

// Both constructors call this. A new item starts from these values; for a stored one ReadRecord
// overwrites them, and rate and count keep the value set here when the row's variant has another
// type than expected.
void CGefItemDlg::SetDefaults() {
    onChange_ = 1;
    accessData_ = "%R";
    mode_ = 0;
    rate_ = 1000.0;
    count_ = 1;
    offset_ = 1;
    dataType_ = "2-byte UInt";
    OnCommand(kAccessData, ui::CBN_SELCHANGE, [this] { OnSelChangeAccessData(); });
}

// The DDV checks take no control id, so each stays directly behind the transfer of the field it
// checks. mode_ counts the radio buttons from the one that opens the group: 0 is Byte, 1 is Bit.
void CGefItemDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, 255);
    ui::DDX_Text(dx, kDevice, device_);
    ui::DDV_MaxChars(dx, device_, 255);
    ui::DDX_Check(dx, kOnChange, onChange_);
    // The region whole: "%S" is not "%SA".
    ui::DDX_CBStringExact(dx, kAccessData, accessData_);
    ui::DDX_Radio(dx, kByte, mode_);
    ui::DDX_Text(dx, kRate, rate_);
    ui::DDV_MinMaxDouble(dx, rate_, 0.0, 32768.0);
    ui::DDX_Text(dx, kCount, count_);
    ui::DDV_MinMaxInt(dx, count_, 1, 32768);
    ui::DDX_Text(dx, kOffset, offset_);
    ui::DDV_MinMaxInt(dx, offset_, 1, kMaxOffset);
    ui::DDX_CBString(dx, kDataType, dataType_);
}

void CGefItemDlg::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    dataType_ = cfg::LookupDataTypeName(cfg::LookupVTType(items.GetNativeDataType()));
    const ComVariant rate = items.GetRate();
    // A rate that is no double, such as an empty column, leaves the default of 1000 in place.
    if (rate.vt() == VT_R8) rate_ = rate.get().dblVal;
    onChange_ = items.GetOnDataChange() != FALSE ? 1 : 0;
    const ComVariant count = items.GetCount();
    if (count.vt() == VT_I4) count_ = static_cast<int>(count.get().lVal);
    const ParsedAddress parsed = ParseItemAddress(items.GetAddress());
    accessData_ = parsed.accessData;
    offset_ = parsed.offset;
    mode_ = parsed.bit ? 1 : 0;
}

void CGefItemDlg::SelectListEntries() {
    // A stored region or type the lists lack leaves no selection, which OK refuses, rather than the
    // defaults' entries.
    if (!IsNewRecord()) {
        // The region is matched whole because "%SA" stands before "%S" in the list and would win a
        // search by prefix.
        SelectStoredEntry(Combo(kAccessData), accessData_, true);
        SelectStoredEntry(Combo(kDataType), dataType_, false);
    }
    // Selecting an entry from code sends no CBN_SELCHANGE, so the handler is called by hand to set
    // the radio buttons for the region first shown.
    OnSelChangeAccessData();
}

void CGefItemDlg::OnSelChangeAccessData() {
    // The list's own text: a change of region needs none of the other fields, and refusing one of them here
    // would show its message for a mere change of selection.
    const std::string accessData = Combo(kAccessData).GetWindowText();
    const bool bitForm = HasBitForm(accessData);
    Item(kByte).EnableWindow(bitForm);
    Item(kBit).EnableWindow(bitForm);
    // Disabling the buttons alone would leave Bit checked: going from "%I" with Bit to "%R" would
    // then compose "%R:BIT:17". Checking Byte makes it "%R:17". A region with a bit form keeps the
    // user's choice.
    if (!bitForm) {
        ButtonAt(kByte).SetCheck(ui::BST_CHECKED);
        ButtonAt(kBit).SetCheck(ui::BST_UNCHECKED);
    }
}

bool CGefItemDlg::CheckFields() {
    if (!NameGiven(kName, name_)) return false;
    if (accessData_.empty()) {
        return RefuseField(kAccessData, "A region must be chosen in the \"" + FieldLabel(kAccessData) + "\" field.");
    }
    if (dataType_.empty()) {
        return RefuseField(kDataType, "A type must be chosen in the \"" + FieldLabel(kDataType) + "\" field.");
    }
    // The special items' checks below compare this native name, not the list text: "2-byte UInt"
    // has to map to "VT_UI2" for "CPU TYPE" or "STATE" to pass.
    nativeType_ = cfg::LookupVTName(cfg::LookupDataTypeByName(dataType_));
    const bool twoByteUInt = nativeType_ == "VT_UI2";
    if (accessData_ == "CPU TYPE") {
        if (!twoByteUInt) return RefuseField(kDataType, message::kCpuTypeNeedsUInt, ui::MB_OK);
        if (count_ != 1) return RefuseField(kCount, message::kCpuTypeNeedsOne, ui::MB_OK);
    }
    if (accessData_ == "STATE") {
        if (!twoByteUInt) return RefuseField(kDataType, message::kStateNeedsUInt, ui::MB_OK);
        if (count_ != 1) return RefuseField(kCount, message::kStateNeedsOne, ui::MB_OK);
    }
    // "DATE" is in the list, so a stored item of that kind can still be displayed, but OK refuses
    // it whatever its type and count.
    if (accessData_ == "DATE") return RefuseField(kAccessData, message::kNotSupported, ui::MB_OK);
    address_ = ComposeItemAddress(accessData_, offset_, mode_ == 1);
    return true;
}

void CGefItemDlg::WriteFields() {
    const IVEXAItems& items = database_.Items();
    items.SetNativeDataType(nativeType_);
    // Read and write for every item: the server refuses writes to the special items itself.
    items.SetAccess(2);
    items.SetRate(cfg::DoubleVariant(rate_).get());
    items.SetOnDataChange(onChange_ != 0 ? TRUE : FALSE);
    items.SetCount(cfg::LongVariant(count_).get());
    items.SetAddress(address_);
    items.SetDevice(device_);
    // For a Boolean item the count is also its number of bits: a count of 8 stores a bit count of
    // 8. Other types leave the column untouched.
    if (nativeType_ == "VT_BOOL") items.SetBitCount(cfg::LongVariant(count_).get());
}

void CGefItemDlg::CopyOut(cfg::RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = address_;
    request.item.nativeDataType = nativeType_;
    request.item.count = count_;
    request.item.onDataChange = onChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

// Pairs each control with the string id of its tooltip; ids 510 to 519 are defined in
// GefIdentity's string table and must change together with it.
std::vector<cfg::DialogTool> CGefItemDlg::Tools() const {
    return {{kName, 510},   {kDevice, 511}, {kDataType, 512}, {kAccessData, 513}, {kOffset, 514},
            {kByte, 515},   {kBit, 516},    {kRate, 517},     {kOnChange, 518},   {kCount, 519}};
}

// Byte and Bit share one help topic, filed under Byte.
int CGefItemDlg::HelpTopic(int control) const { return control == kBit ? kByte : control; }

}  // namespace qy::durnholtcfg
