/*
 * Edits an item's memory type and numeric address separately and joins them into the address text
 * only when the item is stored or copied out. FillLists finds the device's model first, because
 * the valid range, the largest count and the checks depend on it. ReadRecord splits the stored
 * address, and RepairSettings corrects the values and shows them. OnSelChangeMemoryType then
 * derives range, letters, data type and access from the selected type and reruns both head-address
 * handlers, which rely on these values.
 */
#include "config/serial/kembrelcfg/mitsubishi_item_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/record_values.h"
#include "config/serial/kembrelcfg/kembrelcfg_strings.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/kembrel/protocol/mitsubishi_address.h"

namespace qy::cfg::kembrel {
namespace {

// Upper limit of the advise rate in milliseconds, about 2.8 hours.
constexpr double kLargestRate = 9999999.0;

// The type list is built in type order and left unsorted, because the index of an entry is used
// directly as the memory type's number.
ui::DialogTemplate ItemTemplate() {
    std::vector<std::string> types;
    for (long type = 0; type < mitsubishi::kMemoryTypeCount; ++type) {
        types.emplace_back(mitsubishi::FindMemoryType(type)->description);
    }
    return ui::TemplateBuilder(103, "Mitsubishi Item Configuration")
        .Label("Item name:")
        .Edit(kItemName)
        .Label("Device:")
        .Edit(kItemDevice, ui::ES_READONLY)
        .Label("Item memory type:")
        .DropList(kMemoryType, 0, types)
        .Label("Valid addresses: M0000 to M9999 (decimal)", kValidRange)
        .Edit(kLetters, ui::ES_READONLY)
        .Label("Head address:")
        .Edit(kHeadAddress)
        .Label("Data count:", kCountLabel)
        .Edit(kCount, ui::ES_NUMBER)
        .CheckBox(kOnChange, "Update on change only")
        .Label("Advise rate (msec):")
        .Edit(kAdviseRate)
        .OkCancel()
        .Build();
}

// The format has to consume exactly one long, as "%04ld" and "%04lo" do; a text too long for the
// buffer would be cut off, not overrun it.
std::string Printf(const char* format, long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

CKembrelItemDialog::CKembrelItemDialog(const DialogLibrary& library, ConfigDatabase& database,
                                       const RecordDialogRequest& request)
    : ItemRecordDialog(ItemTemplate(), library, database, request.device, ExistingRecordName(request)) {
    SetDefaults();
    OnCommand(kMemoryType, ui::CBN_SELCHANGE, [this] { OnSelChangeMemoryType(); });
    OnCommand(kHeadAddress, ui::EN_CHANGE, [this] { OnChangeHeadAddress(); });
    OnCommand(kHeadAddress, ui::EN_KILLFOCUS, [this] { OnKillFocusHeadAddress(); });
}

void CKembrelItemDialog::SetDefaults() {
    memoryType_ = 0;
    letters_.clear();
    headAddress_ = "0000";
    count_ = 1;
    onChange_ = 0;
    rate_ = 1000.0;
    typeName_ = "VT_BOOL";
    vt_ = VT_BOOL;
    access_ = 0;
    address_ = 0;
}

// The address is built from the type and the number, as in WriteFields, so the caller gets the
// same text that is stored and not the user's spelling of the head address.
void CKembrelItemDialog::CopyOut(RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = mitsubishi::FormatMitsubishiAddress(memoryType_, address_);
    request.item.nativeDataType = typeName_;
    request.item.count = count_;
    request.item.onDataChange = onChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

void CKembrelItemDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kItemName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_Text(dx, kItemDevice, device_);
    ui::DDX_CBIndex(dx, kMemoryType, memoryType_);
    ui::DDX_Text(dx, kLetters, letters_);
    ui::DDX_Text(dx, kHeadAddress, headAddress_);
    ui::DDV_MaxChars(dx, headAddress_, 4);
    ui::DDX_Text(dx, kCount, count_);
    ui::DDX_Check(dx, kOnChange, onChange_);
    ui::DDX_Text(dx, kAdviseRate, rate_);
    ui::DDV_MinMaxDouble(dx, rate_, 0.0, kLargestRate);
}

bool CKembrelItemDialog::IsOther() const { return series_ == mitsubishi::kSeriesOther; }

// IsOther and the range lookup use series_, so this has to run before the repair and before a type
// is selected.
void CKembrelItemDialog::FillLists() {
    const IVEXADevices& devices = database_.Devices();
    devices.Select(FALSE, library_.serverName, device_);
    model_ = devices.GetProtocol();
    series_ = mitsubishi::MitsubishiSeries(model_);
}

void CKembrelItemDialog::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    onChange_ = items.GetOnDataChange() ? 1 : 0;
    const ComVariant count = items.GetCount();
    // Limits odd counts but keeps them recognisably wrong for the later check: -50 becomes -1 and
    // 100000 becomes 65536. A count of another variant type leaves the default of 1.
    if (count.vt() == VT_I4) count_ = static_cast<int>(std::clamp<LONG>(count.get().lVal, -1, 1 << 16));
    const ComVariant rate = items.GetRate();
    if (rate.vt() == VT_R8) rate_ = rate.get().dblVal;
    const std::string stored = items.GetAddress();
    mitsubishi::MitsubishiAddress parsed;
    if (mitsubishi::ParseMitsubishiAddress(stored, parsed) == 0) {
        memoryType_ = static_cast<int>(parsed.type);
        address_ = parsed.address;
        // Skips everything up to a colon and then the letters. Without a colon, find returns npos
        // and adding 1 wraps to 0, so "M0100" with the letters "M" still gives "0100".
        headAddress_ = stored.substr(stored.find(':') + 1 + parsed.letters.size());
    }
    // An address that does not parse leaves the defaults (type 0, address 0000), not half of it.
}

// The repair comes first because it puts the memory type into the list, and OnSelChangeMemoryType
// reads the type back from there.
void CKembrelItemDialog::SelectListEntries() {
    RepairSettings();
    SetWindowText("Mitsubishi " + model_ + " Item Configuration");
    OnSelChangeMemoryType();
}

// Items of a device with the model "Other" are shown as stored, without repair.
void CKembrelItemDialog::RepairSettings() {
    if (!IsOther()) {
        const mitsubishi::MemoryType* type = mitsubishi::FindMemoryType(memoryType_);
        // The data type follows from the memory type, not from the stored row; a number without a
        // known type keeps the current one.
        vt_ = type != nullptr ? type->vt : vt_;
        typeName_ = std::string(mitsubishi::DataTypeName(vt_));
        mitsubishi::ItemSettings item{address_, memoryType_, model_, count_, rate_, typeName_, vt_};
        mitsubishi::CheckMitsubishiItemSettings(item, true);
        // The head address is rewritten only when the check changed the number, so a valid stored
        // spelling survives. In octal, address 8 is shown as "0010".
        if (item.address != address_) headAddress_ = Printf(IsOctal() ? "%04lo" : "%04ld", item.address);
        address_ = item.address;
        // Keeps the type a valid index for the list and the type table whatever the check returns.
        memoryType_ = static_cast<int>(std::clamp<long>(item.type, 0, mitsubishi::kMemoryTypeCount - 1));
        count_ = static_cast<int>(item.count);
        rate_ = item.rate;
        typeName_ = item.typeName;
        vt_ = item.vt;
    }
    UpdateData(FALSE);
}

void CKembrelItemDialog::OnSelChangeMemoryType() {
    const int selected = Combo(kMemoryType).GetCurSel();
    if (selected == ui::CB_ERR) return;
    memoryType_ = selected;
    std::string range = "Valid addresses: none for this model";
    // On success the call fills first_ and last_, which the count calculation in
    // OnChangeHeadAddress needs afterwards.
    if (mitsubishi::MitsubishiAddressRange(series_, memoryType_, first_, last_)) {
        const std::string from = mitsubishi::FormatMitsubishiAddress(memoryType_, first_);
        const std::string to = mitsubishi::FormatMitsubishiAddress(memoryType_, last_);
        // Takes the last five characters, or the whole text when it is shorter: seven characters
        // ending in "M0100" give "M0100".
        const auto tail = [](const std::string& text) { return text.substr(text.size() > 5 ? text.size() - 5 : 0); };
        range = "Valid addresses: " + tail(from) + " to " + tail(to) + (IsOctal() ? " (octal)" : " (decimal)");
    } else {
        // An empty range: the largest count becomes -1 - address + 1, which is never above 0, so
        // the count label shows an error for every address.
        first_ = 0;
        last_ = -1;
    }
    Item(kValidRange).SetWindowText(range);
    const mitsubishi::MemoryType* type = mitsubishi::FindMemoryType(memoryType_);
    letters_ = std::string(type->code);
    Item(kLetters).SetWindowText(letters_);
    access_ = memoryType_ == 0 ? mitsubishi::kAccessReadOnly : mitsubishi::kAccessReadWrite;
    vt_ = type->vt;
    typeName_ = std::string(mitsubishi::DataTypeName(vt_));
    // Range, data type and notation have just changed, so the unchanged head-address text has to
    // be read and formatted anew. Both calls must stay behind the assignments above.
    OnChangeHeadAddress();
    OnKillFocusHeadAddress();
}

// Only digits of the notation pass, so signs and blanks are refused and the result is never
// negative. "0010" gives 8 for an octal type and 10 for a decimal one, and "0008" is refused as
// octal.
bool CKembrelItemDialog::ReadHeadAddress(long& address) const {
    const std::string text = Item(kHeadAddress).GetWindowText();
    if (text.empty() || text.find_first_not_of(IsOctal() ? "01234567" : "0123456789") != std::string::npos) {
        return false;
    }
    address = std::strtol(text.c_str(), nullptr, IsOctal() ? 8 : 10);
    return true;
}

void CKembrelItemDialog::OnChangeHeadAddress() {
    // Runs on each keystroke: only the count and its label change here, never the head address itself.
    long address = 0;
    const bool valid = ReadHeadAddress(address) && address >= first_;
    if (valid) address_ = address;
    // The count is limited by the model and by the room up to the end of the range: with last_
    // 9999 and address 9990 at most 10 fit. An address beyond last_ gives 0 or less and ends in
    // the error label.
    const long largest = std::min(mitsubishi::MitsubishiMaxCount(series_, vt_), last_ - address + 1);
    const char* prefix = vt_ == VT_BOOL ? "Bit" : "Word";
    std::string count = Item(kCount).GetWindowText();
    if (valid && largest > 0) {
        Item(kCountLabel).SetWindowText(std::string(prefix) + " count (max " + std::to_string(largest) + "):");
        if (std::atol(count.c_str()) > largest) Item(kCount).SetWindowText(std::to_string(largest));
    } else {
        Item(kCountLabel).SetWindowText(std::string(prefix) + " count (error):");
        Item(kCount).SetWindowText("1");
    }
}

// Unreadable text is left as typed, so the user can correct it; CheckFields refuses it on OK.
void CKembrelItemDialog::OnKillFocusHeadAddress() {
    long address = 0;
    if (!ReadHeadAddress(address)) return;
    std::string text = Printf(IsOctal() ? "%04lo" : "%04ld", address);
    // These types show three digits where they suffice: 23 is formatted as "0023" and cut to
    // "023", while "1234" has no leading zero and stays whole.
    if (memoryType_ >= 5 && memoryType_ <= 10 && text.size() > 3 && text[0] == '0') {
        text = text.substr(text.size() - 3);
    }
    headAddress_ = text;
    Item(kHeadAddress).SetWindowText(text);
}

// The address is read from the control again because OnChangeHeadAddress keeps the previous
// address_ when the text is invalid; without this an old number could be stored. For the model
// "Other" a readable address is enough, and the server's check is skipped.
bool CKembrelItemDialog::CheckFields() {
    if (!NameGiven(kItemName, name_)) return false;
    long address = 0;
    if (!ReadHeadAddress(address)) {
        MessageBox(text::kAddressInvalid, ui::MB_ICONWARNING);
        return false;
    }
    address_ = address;
    if (IsOther()) return true;
    mitsubishi::ItemSettings item{address_, memoryType_, model_, count_, rate_, typeName_, vt_};
    const DWORD refused = mitsubishi::CheckMitsubishiItemSettings(item, false);
    if (refused != 0) {
        MessageBox(refused, ui::MB_ICONWARNING);
        return false;
    }
    return true;
}

// Data type and access are those OnSelChangeMemoryType derived last, so they match the stored
// memory type. The temporary variants live only until the end of their statement.
void CKembrelItemDialog::WriteFields() {
    const IVEXAItems& items = database_.Items();
    items.SetOnDataChange(onChange_ != 0 ? TRUE : FALSE);
    items.SetCount(LongVariant(count_).get());
    items.SetNativeDataType(typeName_);
    items.SetDataType(static_cast<SHORT>(vt_));
    items.SetAccess(static_cast<SHORT>(access_));
    items.SetRate(DoubleVariant(rate_).get());
    items.SetAddress(mitsubishi::FormatMitsubishiAddress(memoryType_, address_));
}

std::vector<DialogTool> CKembrelItemDialog::Tools() const {
    return {{kItemName, text::kTipItemName},         {kItemDevice, text::kTipDevice},
            {kCount, text::kTipCount},               {kMemoryType, text::kTipMemoryType},
            {kHeadAddress, text::kTipHeadAddress},   {kLetters, text::kTipLetters},
            {kOnChange, text::kTipOnChange},         {kAdviseRate, text::kTipAdviseRate}};
}

}  // namespace qy::cfg::kembrel
