/*
 * Lets the user create or edit one item of an Allen-Bradley device. ReadRecord turns the stored
 * row into members, DoDataExchange moves them to and from the controls, CheckFields refuses what
 * cannot be stored, and WriteFields writes the row. CheckFields also turns the rate text into
 * rateValue_, and WriteFields puts the address into written_, so the order is check, write, then
 * CopyOut, which hands the results to the caller. The byte order is stored only for one-byte types
 * with a count of two or more.
 */
#include "config/vendor/wenlowcfg/ab_item_dialog.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "config/framework/dialog/list_text_exchange.h"
#include "config/framework/dialog/record_values.h"
#include "config/framework/type_maps.h"
#include "config/vendor/wenlowcfg/wenlow_library.h"
#include "platform/ui/data_exchange.h"
#include "servers/vendor/allen-bradley/protocol/ab_settings.h"

namespace qy::wenlowcfg {
namespace {

using namespace item_control;

// Counts and rates are exchanged with the server as signed 32-bit numbers.
constexpr unsigned kMaxCount = std::numeric_limits<LONG>::max();
constexpr double kMaxRate = std::numeric_limits<LONG>::max();

// The data types of the list, in its order: the framework's display names without "String".
constexpr const char* kTypes[] = {"Boolean",     "1-byte Int",  "2-byte Int",  "4-byte Int", "1-byte UInt",
                                  "2-byte UInt", "4-byte UInt", "4-byte Real", "8-byte Real"};

// The type list is filled from the same array that ListedType searches, so what can be chosen and
// what is accepted stay the same. The two radio buttons form one group whose order gives
// byteOrder_ its values: 0 for big endian and 1 for little endian.
ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(142, "A-B Item Configuration")
        .Label("Item Name")
        .Edit(kName)
        .Label("Device Name")
        .DropList(kDevice)
        .Label("Item Address")
        .Edit(kAddress)
        .Label("Data Type")
        .DropList(kType, 0, std::vector<std::string>(std::begin(kTypes), std::end(kTypes)))
        .Label("Number of Items")
        .Edit(kCount)
        .Label("Advise Rate")
        .Edit(kRate)
        .CheckBox(kReadOnly, "Read Only")
        .CheckBox(kOnChange, "Notify On Change")
        .GroupBox("Byte Ordering")
        .Radio(kBigEndian, "Big Endian", ui::WS_GROUP)
        .Radio(kLittleEndian, "Little Endian")
        .OkCancel()
        .Build();
}

// The match is exact. A stored type whose name is not in the list, such as "String", is refused at
// OK until another is chosen.
bool ListedType(const std::string& type) {
    for (const char* listed : kTypes) {
        if (type == listed) return true;
    }
    return false;
}

// The rate as the "%.0f" text of the number, however large.
std::string RateText(double rate) {
    // The first call only measures. For 1500 it returns 4, the buffer gets 5 characters to leave
    // room for the terminating null, and the resize cuts that null off again. Fractions are
    // rounded: 250.6 gives "251".
    const int size = std::snprintf(nullptr, 0, "%.0f", rate);
    if (size <= 0) return std::string();
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.0f", rate);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

}  // namespace

CABItemDlg::CABItemDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, DeviceLister devices,
                       const std::string& device, std::optional<std::string> existing)
    : ItemRecordDialog(ItemTemplate(), library, database, device, existing), devices_(std::move(devices)) {
    // A new item opens with an empty name field, whatever the base put into name_.
    if (!existing) name_.clear();
}

void CABItemDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    cfg::ExchangeListText(dx, Combo(kDevice), device_);
    ui::DDX_Text(dx, kAddress, address_);
    ui::DDV_MaxChars(dx, address_, cfg::kMaxRecordName);
    cfg::ExchangeListText(dx, Combo(kType), type_);
    ui::DDX_Text(dx, kCount, count_);
    ui::DDV_MinMaxUInt(dx, count_, 1, kMaxCount);
    // The rate is exchanged as text, not as a number, so that an empty field can be told from 0.
    // Its number and range are checked in CheckFields.
    ui::DDX_Text(dx, kRate, rate_);
    ui::DDX_Check(dx, kReadOnly, readOnly_);
    ui::DDX_Check(dx, kOnChange, onChange_);
    ui::DDX_Radio(dx, kBigEndian, byteOrder_);
}

void CABItemDlg::FillLists() {
    std::vector<std::string> names;
    try {
        names = devices_();
    } catch (...) {
        // An existing item is never written without its row read with the list: 3. A new one opens without
        // devices, and OK refuses it.
        if (!IsNewRecord()) throw;
    }
    for (const std::string& name : names) Combo(kDevice).AddString(name);
}

void CABItemDlg::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    type_ = cfg::LookupDataTypeName(cfg::LookupVTType(items.GetNativeDataType()));
    address_ = items.GetAddress();
    const ComVariant count = items.GetCount();
    ComVariant count32;
    // If the stored count cannot be converted to a 32-bit integer, count_ keeps the value it had.
    // A stored -1 becomes 4294967295, which is above the 2147483647 that the exchange allows.
    if (SUCCEEDED(VariantChangeType(count32.Receive(), &count.get(), 0, VT_I4))) {
        // A stored count below 1 shows as the number it reads as unsigned, which OK refuses.
        count_ = static_cast<unsigned>(count32.get().lVal);
    }
    // Access 0 is shown as read only and anything else as writable; OK writes back 0 or 2.
    readOnly_ = items.GetAccess() == 0 ? 1 : 0;
    onChange_ = items.GetOnDataChange() ? 1 : 0;
    const ComVariant rate = items.GetRate();
    ComVariant rate8;
    // Empty is ruled out first because VariantChangeType would turn it into 0. A missing,
    // unconvertible or zero rate leaves rate_ as it was.
    if (rate.vt() != VT_EMPTY && rate.vt() != VT_NULL &&
        SUCCEEDED(VariantChangeType(rate8.Receive(), &rate.get(), 0, VT_R8)) && rate8.get().dblVal != 0.0) {
        rate_ = RateText(rate8.get().dblVal);
    }
    const ComVariant option = items.GetOptions();
    // Options that are not a string, or hold some other text, leave byteOrder_ unchanged.
    const std::string text = option.vt() == VT_BSTR ? cfg::SettingsText(option.get()) : std::string();
    if (text == ab::kBigEndianOption) byteOrder_ = 0;
    if (text == ab::kLittleEndianOption) byteOrder_ = 1;
}

void CABItemDlg::SelectListEntries() {
    // The item's device when it is listed by that exact name, else the first. A new item's dialog opens on the
    // device RegisterItem was given (the utility's selection), when that is listed.
    ui::ComboBox& devices = Combo(kDevice);
    int at = ui::CB_ERR;
    for (int i = 0; i < devices.GetCount(); ++i) {
        // The names are compared here letter for letter, so "plc" does not select "PLC".
        if (devices.GetLBText(i) == device_) at = i;
    }
    devices.SetCurSel(at != ui::CB_ERR ? at : 0);
}

VARTYPE CABItemDlg::Type() const { return cfg::LookupDataTypeByName(type_); }

// Gives the byte order text to store, or nullopt when none applies. Four items of "1-byte Int" get
// an option; one such item, or four of "2-byte Int", get none, whatever the radio buttons show.
std::optional<std::string> CABItemDlg::Option() const {
    const VARTYPE type = Type();
    if ((type != VT_I1 && type != VT_UI1) || count_ < 2) return std::nullopt;
    return std::string(byteOrder_ == 0 ? ab::kBigEndianOption : ab::kLittleEndianOption);
}

bool CABItemDlg::CheckFields() {
    if (!NameGiven(kName, name_)) return false;
    if (Combo(kDevice).GetCurSel() == ui::CB_ERR || device_.empty()) {
        return RefuseField(kDevice, "A device must be chosen in the \"" + FieldLabel(kDevice) + "\" field.");
    }
    if (address_.empty()) {
        return RefuseField(kAddress, "An address must be given in the \"" + FieldLabel(kAddress) + "\" field.");
    }
    if (address_.find(',') != std::string::npos) {
        return RefuseField(kAddress, "The \"" + FieldLabel(kAddress) + "\" field cannot hold a comma.");
    }
    if (!ListedType(type_)) {
        return RefuseField(kType, "A data type must be chosen in the \"" + FieldLabel(kType) + "\" field.");
    }
    if (!rate_.empty()) {
        double rate = 0.0;
        // from_chars takes no leading blank or plus sign and does not depend on the locale. It
        // stops at the first character it cannot use, so "100ms" reads 100 but fails the test that
        // the end was reached. It also accepts "inf" and "nan", hence the isfinite test; a NaN
        // would slip through the range comparisons below.
        const auto [end, error] = std::from_chars(rate_.data(), rate_.data() + rate_.size(), rate);
        const std::string label = "\"" + FieldLabel(kRate) + "\": ";
        if (error != std::errc() || end != rate_.data() + rate_.size() || !std::isfinite(rate)) {
            return RefuseField(kRate, label + ui::NumberExpectedText(false));
        }
        if (rate < 0.0 || rate > kMaxRate) {
            return RefuseField(kRate, label + ui::RangeText("0", std::to_string(static_cast<LONG>(kMaxRate)), false));
        }
        // Set only after every test on the rate has passed; WriteFields and CopyOut use this
        // number instead of reading the text again.
        rateValue_ = rate;
    }
    return true;
}

void CABItemDlg::WriteFields() {
    const IVEXAItems& items = database_.Items();
    // The device chosen in the list, which may differ from the one the dialog was opened with.
    items.SetDevice(device_);
    items.SetNativeDataType(cfg::LookupVTName(Type()));
    items.SetAddress(address_);
    written_ = address_;
    // The exchange limits the count to the largest LONG, so the cast cannot turn it negative.
    items.SetCount(cfg::LongVariant(static_cast<LONG>(count_)).get());
    items.SetAccess(readOnly_ != 0 ? 0 : 2);
    items.SetOnDataChange(onChange_ != 0 ? TRUE : FALSE);
    // An empty rate writes nothing: an existing item keeps the rate it has.
    if (!rate_.empty()) items.SetRate(cfg::DoubleVariant(rateValue_).get());
    if (const std::optional<std::string> option = Option()) {
        items.SetOptions(cfg::TextVariant(*option).get());
    } else {
        // Writing a null removes an earlier byte order, for example when the count of a one-byte
        // item goes from 4 down to 1.
        VARIANT none;
        VariantInit(&none);
        none.vt = VT_NULL;
        items.SetOptions(none);
    }
}

// Reports the address from written_, the text WriteFields stored, so it has to run after that. The
// rate goes out as number and text together; an empty text means that no rate was written.
void CABItemDlg::CopyOut(cfg::RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = written_;
    request.item.nativeDataType = cfg::LookupVTName(Type());
    request.item.count = static_cast<LONG>(count_);
    request.item.onDataChange = onChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rateValue_;
    request.item.rateText = rate_;
}

std::vector<cfg::DialogTool> CABItemDlg::Tools() const {
    std::vector<cfg::DialogTool> tools;
    for (int control : {kRate, kDevice, kReadOnly, kOnChange, kBigEndian, kLittleEndian, kName, kType, kCount,
                        kAddress}) {
        tools.push_back({control, ToolTipText(control)});
    }
    return tools;
}

}  // namespace qy::wenlowcfg
