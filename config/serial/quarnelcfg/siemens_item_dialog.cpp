/*
 * Builds the form for one S5 item row and keeps its derived parts in step with what the user
 * enters. The device's transfer procedure narrows the area list, the area narrows the format list,
 * and both together with the numbers give the address, native type and access texts. Edit, list
 * and spin notifications all end in UpdateControls, which reads the controls into the fields,
 * corrects them and pushes the result back. A stored row travels the other way: its address is
 * parsed into the same fields, which are then shown. WriteFields finally turns the fields into the
 * columns of the item row.
 */
#include "config/serial/quarnelcfg/siemens_item_dialog.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/record_values.h"
#include "config/framework/type_maps.h"
#include "config/serial/quarnelcfg/quarnelcfg_strings.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/quarnel/protocol/s5_address.h"
#include "servers/serial/quarnel/protocol/s5_device_settings.h"

namespace qy::cfg::quarnel {
namespace {

// Indexed by the area code, so the order must match the codes from kDB to kSA. FillAreas puts the
// two-letter name in front: "DB" and the first entry give "DB - Data block".
constexpr std::array<const char*, 10> kAreaDescriptions{
    " - Data block", " - Extended data block", " - Input byte", " - Output byte", " - Flag byte",
    " - Input/Output byte", " - Counter", " - Timer", " - Absolute address", " - System address"};
// Indexed by the format code, not by the position in the list; kFormatOrder alone decides what the
// user sees first.
constexpr std::array<const char*, 9> kFormatDescriptions{
    " - bit pattern", " - hexadecimal", " - byte", " - 2 decimal bytes", " - signed decimal",
    " - signed float", " - BCD counter", " - BCD timer", " - 2 ascii characters"};
// The formats in the order the list shows them (KB last).
constexpr std::array<int, 9> kFormatOrder{s5::kKM, s5::kKH, s5::kKY, s5::kKF, s5::kKG,
                                          s5::kKC, s5::kKT, s5::kKS, s5::kKB};

// The limits match the types the numbers are cast to for the address: eight bits for block and
// word, sixteen for the location.
constexpr unsigned kLargestBlock = 255;
constexpr unsigned kLargestLocation = 65535;

// The block, word and location captions are read-only edits with ids instead of plain labels,
// because UpdateControls has to hide and show them together with their fields. Both lists start
// empty and are filled from the fields.
ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(103, "Siemens Item Configuration")
        .Label("Item Name:")
        .Edit(kItemName)
        .Label("Device:")
        .Edit(kItemDevice, ui::ES_READONLY)
        .Edit(kAreaLabel, ui::ES_READONLY, "Memory Type:")
        .DropList(kArea)
        .Label("Data Format:")
        .DropList(kFormat)
        .Edit(kBlockLabel, ui::ES_READONLY, "Data Block:")
        .Edit(kBlock)
        .Spin(kBlockSpin, kBlock)
        .Edit(kWordLabel, ui::ES_READONLY, "Data Word:")
        .Edit(kWord)
        .Spin(kWordSpin, kWord)
        .Edit(kLocationLabel, ui::ES_READONLY, "Memory Location:")
        .Edit(kLocation)
        .Spin(kLocationSpin, kLocation)
        .Label("Number of items:")
        .Edit(kCount)
        .CheckBox(kOnChange, "On Data Change")
        .Label("Advise Rate (msec):")
        .Edit(kAdviseRate)
        .Label("Item Address string:")
        .Edit(kAddress, ui::ES_READONLY)
        .Label("Canonical Data Type:")
        .Edit(kNativeType, ui::ES_READONLY)
        .Label("Access Rights:")
        .Edit(kAccess, ui::ES_READONLY)
        .OkCancel()
        .Build();
}

// The number a text starts with; the largest unsigned long for a text that does not start with one.
unsigned long NumberOf(const std::string& text) {
    // An empty text gives 0, so a cleared edit is a valid zero and not an error. "12x" gives 12,
    // since reading stops at the first character that is no digit, while "abc" gives the largest
    // value and so counts as too large everywhere.
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    return end == text.c_str() && !text.empty() ? std::numeric_limits<unsigned long>::max() : value;
}

// A number above its largest loses characters from its end until it fits ("300" -> "30", "70000" -> "7000").
void Cut(std::string& text, unsigned largest, std::size_t keep) {
    // The first cut goes straight to the kept length, so "1234" with two kept becomes "12". Taking
    // at least one character each time makes the loop end for texts without a number too: "abc"
    // shrinks to "ab", "a" and then empty.
    while (!text.empty() && NumberOf(text) > largest) {
        text.resize(std::min(keep, text.size() - 1));
    }
}

// These words are for display only; the row stores the name from LookupVTName and the numeric type
// instead.
std::string NativeTypeName(VARTYPE vt) {
    switch (vt) {
        case VT_UI1: return "Unsigned 1-byte integer";
        case VT_UI2: return "Unsigned 2-byte integer";
        case VT_I2: return "Signed 2-byte integer";
        case VT_R4: return "Signed 4-byte float";
        default: return "Type not found";
    }
}

// Only the first two characters of the chosen entry are looked up, so "KF - signed decimal" is
// found as "KF" and the description can be reworded freely. No selection or an unknown name gives
// 0, the code of DB in the area list and of KM in the format list.
int CodeOf(const ui::ComboBox& list, int (*code)(std::string_view) noexcept) {
    const int selected = list.GetCurSel();
    if (selected == ui::CB_ERR) return 0;
    const int found = code(list.GetLBText(selected).substr(0, 2));
    return found == s5::kUnknown ? 0 : found;
}

}  // namespace

CSiemensItemDialog::CSiemensItemDialog(const DialogLibrary& library, ConfigDatabase& database,
                                       const RecordDialogRequest& request)
    : ItemRecordDialog(ItemTemplate(), library, database, request.device, ExistingRecordName(request)) {
    SetDefaults();
    // The address edit is listed although users cannot type in it: UpdateControls writes it
    // itself, and the guard drops the notification that follows. Item count is absent because
    // nothing derived depends on it.
    for (int edit : {kItemName, kItemDevice, kAddress, kBlock, kWord, kLocation, kAdviseRate}) {
        OnCommand(edit, ui::EN_CHANGE, [this] { UpdateControls(); });
    }
    for (int list : {kArea, kFormat}) {
        OnCommand(list, ui::CBN_SELCHANGE, [this] { UpdateControls(); });
    }
    // The Dialog:: prefix is needed because this class's own OnDeltaPos hides the base function
    // that registers the handler. Each spin is tied here to the edit it changes and that edit's
    // upper limit.
    Dialog::OnDeltaPos(kBlockSpin, [this](ui::NMUPDOWN& change) { return OnDeltaPos(kBlock, kLargestBlock, change); });
    Dialog::OnDeltaPos(kWordSpin, [this](ui::NMUPDOWN& change) { return OnDeltaPos(kWord, kLargestBlock, change); });
    Dialog::OnDeltaPos(kLocationSpin,
                       [this](ui::NMUPDOWN& change) { return OnDeltaPos(kLocation, kLargestLocation, change); });
}

// Gives a new item the address DB0DW0KM. For an existing row ReadRecord replaces these values, and
// they stay wherever a stored value has an unexpected variant type.
void CSiemensItemDialog::SetDefaults() {
    area_ = s5::kDB;
    format_ = s5::kKM;
    block_ = word_ = location_ = "0";
    count_ = 1;
    onChange_ = 0;
    rate_ = 0.0;
}

// The native type is worked out again from format_ and handed over as a type name, such as "VT_I2"
// for KF, not as the words shown in the dialog.
void CSiemensItemDialog::CopyOut(RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = address_;
    request.item.nativeDataType = LookupVTName(s5::SiemensFormatVarType(format_));
    request.item.count = count_;
    request.item.onDataChange = onChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

// The length limits follow from the largest numbers: three characters hold 255 and five hold
// 65535. Each check comes right after the transfer of the field it tests. Area and format are not
// exchanged here; UpdateControls reads and selects them.
void CSiemensItemDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kItemName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_Text(dx, kItemDevice, device_);
    ui::DDX_Text(dx, kBlock, block_);
    ui::DDV_MaxChars(dx, block_, 3);
    ui::DDX_Text(dx, kWord, word_);
    ui::DDV_MaxChars(dx, word_, 3);
    ui::DDX_Text(dx, kLocation, location_);
    ui::DDV_MaxChars(dx, location_, 5);
    ui::DDX_Text(dx, kCount, count_);
    ui::DDV_MinMaxInt(dx, count_, 1, 32);
    ui::DDX_Check(dx, kOnChange, onChange_);
    ui::DDX_Text(dx, kAdviseRate, rate_);
    ui::DDX_Text(dx, kAddress, address_);
    ui::DDX_Text(dx, kNativeType, nativeType_);
    ui::DDX_Text(dx, kAccess, access_);
}

// A device row or settings text that cannot be read ends in -1 and not in an exception. As -1 is
// not AS511, the dialog then offers the full list of areas.
int CSiemensItemDialog::GetDeviceProtocol() const {
    try {
        const IVEXADevices& devices = database_.Devices();
        devices.Select(FALSE, library_.serverName, device_);
        const ComVariant settings = devices.GetSettings();
        return s5::ParseDeviceSettings(SettingsText(settings.get())).protocol;
    } catch (...) {
        return -1;
    }
}

// The procedure must be known before the update, because FillAreas decides by it which areas to
// add.
void CSiemensItemDialog::FillLists() {
    // Read once: the lists follow the device's procedure, which this dialog does not change.
    protocol_ = GetDeviceProtocol();
    UpdateControls(false);
}

// Splits the stored address into the fields the controls edit: "FB12KF" gives area FB, location 12
// and format KF. Rate and count are taken only in the expected variant type; otherwise their
// defaults remain.
void CSiemensItemDialog::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    const ComVariant rate = items.GetRate();
    if (rate.vt() == VT_R8) rate_ = rate.get().dblVal;
    onChange_ = items.GetOnDataChange() ? 1 : 0;
    s5::S5Address parsed;
    s5::ParseSiemensAddress(items.GetAddress(), parsed);
    location_ = std::to_string(parsed.number);
    block_ = std::to_string(parsed.block);
    word_ = std::to_string(parsed.word);
    // Area and format later index the description tables, so an unknown code must not get through;
    // it becomes DB or KM.
    area_ = parsed.area == s5::kUnknown ? s5::kDB : parsed.area;
    format_ = parsed.format == s5::kUnknown ? s5::kKM : parsed.format;
    const ComVariant count = items.GetCount();
    if (count.vt() == VT_I4) count_ = static_cast<int>(count.get().lVal);
}

// From here on, notifications count as the user's changes. The update passes false so that the
// area and format just read win over whatever the lists have selected.
void CSiemensItemDialog::SelectListEntries() {
    shown_ = true;
    UpdateControls(false);
}

void CSiemensItemDialog::FillAreas() {
    ui::ComboBox& areas = Combo(kArea);
    areas.ResetContent();
    for (int area = s5::kDB; area <= s5::kSA; ++area) {
        // AS511 leaves two entries, DB and AB; for other procedures all ten are added.
        if (protocol_ == s5::kProcedureAS511 && area != s5::kDB && area != s5::kAB) continue;
        areas.AddString(std::string(s5::SiemensAreaName(area)) + kAreaDescriptions[static_cast<std::size_t>(area)]);
    }
    // An area the list no longer offers must not stay in the field, or the address would name
    // something the user cannot see. An IB item on an AS511 device thus opens as DB.
    if (protocol_ == s5::kProcedureAS511 && area_ != s5::kAB) area_ = s5::kDB;
}

void CSiemensItemDialog::FillFormats() {
    ui::ComboBox& formats = Combo(kFormat);
    formats.ResetContent();
    const auto add = [&](int format) {
        formats.AddString(std::string(s5::SiemensFormatName(format)) +
                          kFormatDescriptions[static_cast<std::size_t>(format)]);
    };
    // Counters and timers have exactly one format, so it is imposed whatever was chosen before.
    // Going back to DB afterwards keeps KC or KT, because the general list contains both.
    if (area_ == s5::kCR || area_ == s5::kTR) {
        format_ = area_ == s5::kCR ? s5::kKC : s5::kKT;
        add(format_);
        return;
    }
    // KB is offered for the four byte areas only, giving nine formats there and eight elsewhere. A
    // KB left over from a byte area falls back to KM below.
    const bool takesBytes = area_ == s5::kIB || area_ == s5::kQB || area_ == s5::kFB || area_ == s5::kIO;
    for (int format : kFormatOrder) {
        if (format != s5::kKB || takesBytes) add(format);
    }
    if (format_ == s5::kKB && !takesBytes) format_ = s5::kKM;
}

void CSiemensItemDialog::UpdateControls(bool fromControls) {
    // Until the fields are shown, the controls' changes are the exchange's own, not a person's.
    if (fromControls && !shown_) return;
    ui::ReentryGuard guard(updating_);
    if (!guard.Entered()) return;
    if (fromControls) {
        block_ = Item(kBlock).GetWindowText();
        word_ = Item(kWord).GetWindowText();
        location_ = Item(kLocation).GetWindowText();
        area_ = CodeOf(Combo(kArea), s5::SiemensAreaCode);
        format_ = CodeOf(Combo(kFormat), s5::SiemensFormatCode);
    }
    // Trimming comes before the numbers are used, so the casts to sixteen and eight bits further
    // down lose nothing.
    Cut(location_, kLargestLocation, 4);
    Cut(block_, kLargestBlock, 2);
    Cut(word_, kLargestBlock, 2);

    // The order matters: FillAreas may change area_, FillFormats depends on it and may change
    // format_, and the native type and address need both in their final state.
    FillAreas();
    FillFormats();
    nativeType_ = NativeTypeName(s5::SiemensFormatVarType(format_));

    // Block areas are addressed by block and word, the others by one location, so just one of the
    // two groups is visible. The hidden edits keep their texts.
    const bool blockArea = s5::IsBlockArea(area_);
    for (int control : {kBlock, kBlockLabel, kBlockSpin, kWord, kWordLabel, kWordSpin}) {
        Item(control).ShowWindow(blockArea);
    }
    for (int control : {kLocation, kLocationLabel, kLocationSpin}) {
        Item(control).ShowWindow(!blockArea);
    }
    const auto number = [](const std::string& text) { return NumberOf(text) == std::numeric_limits<unsigned long>::max() ? 0ul : NumberOf(text); };
    s5::FormatSiemensAddress(address_, area_, format_, static_cast<std::uint16_t>(number(location_)),
                             static_cast<std::uint8_t>(number(block_)), static_cast<std::uint8_t>(number(word_)));
    access_ = s5::AreaAccess(area_) == s5::kAccessReadOnly ? "Read Only" : "Read and Write";

    // Refilling the lists cleared their selections, so the entries are chosen again. The search
    // matches the start of an entry, for which the two-letter name is enough; -1 searches from the
    // top.
    Combo(kArea).SelectString(-1, std::string(s5::SiemensAreaName(area_)));
    Combo(kFormat).SelectString(-1, std::string(s5::SiemensFormatName(format_)));
    // Only the controls this update owns are pushed: the edit being typed keeps its text and caret unless
    // its number had to be cut.
    Item(kBlock).SetWindowText(block_);
    Item(kWord).SetWindowText(word_);
    Item(kLocation).SetWindowText(location_);
    Item(kAddress).SetWindowText(address_);
    Item(kNativeType).SetWindowText(nativeType_);
    Item(kAccess).SetWindowText(access_);
}

LRESULT CSiemensItemDialog::OnDeltaPos(int edit, unsigned largest, const ui::NMUPDOWN& change) {
    // The arrows ask for the change with the window system's sign (up is -1 in the default range), so the
    // new number is the old one minus the change: up counts up.
    const unsigned long current = NumberOf(Item(edit).GetWindowText());
    // A text that is no number, or is above the limit, counts as 0. The conversion to a signed
    // type comes before the subtraction, so 0 with a down arrow gives -1, which the clamp turns
    // back into 0, instead of wrapping to a huge number. With "2" and a change of -1 the result is
    // 3.
    long next = (current > largest ? 0L : static_cast<long>(current)) - change.iDelta;
    next = std::clamp<long>(next, 0, static_cast<long>(largest));
    Item(edit).SetWindowText(std::to_string(next));  // its EN_CHANGE runs UpdateControls
    return 1;  // the spin's own position is not used
}

// One variant type feeds two columns: KF is stored as the name "VT_I2" and the number 2, KM as
// "VT_UI2" and 18. Taking both from format_ keeps them from disagreeing.
void CSiemensItemDialog::WriteFields() {
    const IVEXAItems& items = database_.Items();
    const VARTYPE vt = s5::SiemensFormatVarType(format_);
    items.SetCount(LongVariant(count_).get());
    items.SetDevice(device_);
    items.SetRate(DoubleVariant(rate_).get());
    items.SetOnDataChange(onChange_ != 0 ? TRUE : FALSE);
    items.SetNativeDataType(LookupVTName(vt));
    items.SetDataType(static_cast<SHORT>(vt));
    items.SetItemFlag(FALSE);
    items.SetAddress(address_);
    items.SetAccess(static_cast<SHORT>(s5::AreaAccess(area_)));
}

// Spins and captions have no entry; the tip belongs to the data control beside them.
std::vector<DialogTool> CSiemensItemDialog::Tools() const {
    return {{kItemName, text::kTipItemName},   {kItemDevice, text::kTipDevice},   {kBlock, text::kTipBlock},
            {kWord, text::kTipWord},           {kCount, text::kTipCount},         {kOnChange, text::kTipOnChange},
            {kAdviseRate, text::kTipAdviseRate}, {kLocation, text::kTipLocation}, {kArea, text::kTipMemoryType},
            {kAccess, text::kTipAccess},       {kNativeType, text::kTipNativeType}, {kAddress, text::kTipAddress},
            {kFormat, text::kTipFormat}};
}

}  // namespace qy::cfg::quarnel
