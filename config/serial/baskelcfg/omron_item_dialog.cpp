/*
 * Carries one item row between the database, the dialog's fields and its controls. Both
 * constructors start from the same defaults; for a stored item, ReadRecord then overlays the row's
 * values, splits its address into area, word and bit, and corrects what Check refuses. Check also
 * backs CheckFields, so typed and stored values meet the same rules. WriteFields composes the
 * address again, stores the row and keeps the composed address and type name, which CopyOut hands
 * to the caller; CopyOut therefore has to follow WriteFields.
 */
#include "config/serial/baskelcfg/omron_item_dialog.h"

#include <limits>

#include "config/framework/dialog/record_values.h"
#include "config/framework/type_maps.h"
#include "config/serial/baskelcfg/omron_device_dialog.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/baskel/protocol/hostlink_item.h"

namespace qy::baskelcfg {
namespace {

using namespace item_control;

// Compared as text with area_, so it has to match the drop list's entry character for character.
constexpr const char* kTcArea = "TC Area";
constexpr const char* kBoolean = "Boolean";
// The rate is milliseconds as the device servers take it: a signed 32-bit number of them.
constexpr double kLongestRate = std::numeric_limits<int>::max();

// The order of the two lists matters: OnSelChangeAreaType tests positions, with 3 for "TC Area"
// and 2 for "Boolean". Moving or inserting an entry means changing those numbers too.
ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(142, "Baskel Host Link Item Configuration")
        .Label("Name")
        .Edit(kName)
        .Label("Device")
        .Edit(kDevice, ui::ES_READONLY)
        .Label("Data Area")
        .DropList(kArea, 0,
                  {"IR / SR Area", "DM Area", "HR Area", "TC Area", "PV Area", "AR Area", "LR Area"})
        .Label("Item Address")
        .Edit(kWord)
        .Label("Data Type")
        .DropList(kType, 0, {"2-byte UInt", "2-byte Int", "Boolean"})
        .Label("Bit", kBitLabel)
        .Edit(kBit)
        .CheckBox(kForce, "Force")
        .Label("Item Count", kCountLabel)
        .Edit(kCount, ui::ES_NUMBER)
        .Label("Advise Rate (msec)")
        .Edit(kRate)
        .CheckBox(kOnChange, "On data change")
        .OkCancel()
        .Build();
}

// The area named by the text: a prefix ("DM") or a dialog name ("DM Area").
std::optional<hostlink::Area> AreaNamed(const std::string& text) {
    for (const hostlink::Area area : {hostlink::Area::IR, hostlink::Area::DM, hostlink::Area::HR, hostlink::Area::AR,
                                      hostlink::Area::LR, hostlink::Area::TC, hostlink::Area::PV}) {
        const hostlink::AreaInfo& info = hostlink::InfoOf(area);
        if (text == info.dialogName || text == info.prefix) return area;
    }
    return std::nullopt;
}

// A Boolean needs a bit number except in the TC area, where the word alone names the item: VT_BOOL
// in "HR Area" is a bit item, VT_BOOL in "TC Area" is not.
bool BitItem(const std::string& typeName, const std::string& area) { return typeName == "VT_BOOL" && area != kTcArea; }

}  // namespace

// Bit and force mode are appended for bit items and ignored for the rest: "HR Area", word 5,
// VT_BOOL, bit 3 without force gives "HR:5:3:0". An area that AreaNamed does not know yields the
// bare word with no prefix.
std::string COmronItemDlg::AddressText(const std::string& area, int word, const std::string& typeName, int bit,
                                       bool force) {
    const std::optional<hostlink::Area> found = AreaNamed(area);
    std::string text = found ? std::string(hostlink::InfoOf(*found).prefix) + ":" : std::string();
    text += std::to_string(word);
    if (BitItem(typeName, area)) {
        text += ":" + std::to_string(bit) + (force ? ":1" : ":0");
    }
    return text;
}

COmronItemDlg::COmronItemDlg(const std::string& device, const cfg::DialogLibrary& library,
                             cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, std::nullopt) {
    SetDefaults();
    // Both lists call the same handler because the bit controls depend on type and area together.
    OnCommand(kArea, ui::CBN_SELCHANGE, [this] { OnSelChangeAreaType(); });
    OnCommand(kType, ui::CBN_SELCHANGE, [this] { OnSelChangeAreaType(); });
}

COmronItemDlg::COmronItemDlg(const std::string& device, const std::string& item, const cfg::DialogLibrary& library,
                             cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, item) {
    // These defaults stay in force wherever ReadRecord finds no usable stored value, such as a
    // rate that is not a VT_R8.
    SetDefaults();
    OnCommand(kArea, ui::CBN_SELCHANGE, [this] { OnSelChangeAreaType(); });
    OnCommand(kType, ui::CBN_SELCHANGE, [this] { OnSelChangeAreaType(); });
}

void COmronItemDlg::SetDefaults() {
    area_ = "IR / SR Area";
    word_ = 0;
    type_ = "2-byte UInt";
    bit_ = 0;
    force_ = 1;
    count_ = 1;
    rate_ = 1000.0;
    onChange_ = 1;
}

void COmronItemDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kDevice, device_);
    ui::DDV_MaxChars(dx, device_, cfg::kMaxRecordName);
    ui::DDX_CBStringExact(dx, kArea, area_);
    ui::DDX_Text(dx, kWord, word_);
    // Wider than what the server's check accepts: a word of 10000 passes here and is refused
    // afterwards by Check, with this dialog's own message. The count's upper limit works the same
    // way.
    ui::DDV_MinMaxInt(dx, word_, 0, 32767);
    ui::DDX_CBStringExact(dx, kType, type_);
    ui::DDX_Text(dx, kBit, bit_);
    ui::DDV_MinMaxInt(dx, bit_, 0, 15);
    ui::DDX_Check(dx, kForce, force_);
    ui::DDX_Text(dx, kCount, count_);
    ui::DDV_MinMaxInt(dx, count_, 1, 32768);
    ui::DDX_Text(dx, kRate, rate_);
    ui::DDX_Check(dx, kOnChange, onChange_);
}

// Goes through the data type to turn the list's text into the name the row stores: "2-byte Int"
// becomes "VT_I2".
std::string COmronItemDlg::TypeName() const { return cfg::LookupVTName(cfg::LookupDataTypeByName(type_)); }

WORD COmronItemDlg::Check() const {
    const WORD code = hostlink::CheckOmronItemSettings(word_, bit_, area_, TypeName(), count_, 0);
    if (code != 0) return code;
    // The server's check leaves the rate alone; a negative or oversized rate would be stored as typed.
    return rate_ >= 0.0 && rate_ <= kLongestRate ? 0 : 6;
}

void COmronItemDlg::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    // The type is set before the address is taken apart, because BitItem below needs both the type
    // and the area.
    type_ = cfg::LookupDataTypeName(cfg::LookupVTType(items.GetNativeDataType()));
    const ComVariant rate = items.GetRate();
    if (rate.vt() == VT_R8) rate_ = rate.get().dblVal;
    onChange_ = items.GetOnDataChange() ? 1 : 0;
    const hostlink::ItemFields fields = hostlink::SplitItemAddress(items.GetAddress());
    const std::optional<hostlink::Area> area = AreaNamed(fields.area);
    // An area that is not recognised falls back to "IR / SR Area" without a message.
    area_ = area ? std::string(hostlink::InfoOf(*area).dialogName) : "IR / SR Area";
    // The range is tested before narrowing to int, so a stored word of 40000 becomes -1, a value
    // outside the edit's range, and cannot wrap into a plausible address.
    word_ = fields.word < 0 || fields.word > 32767 ? -1 : static_cast<int>(fields.word);
    if (BitItem(TypeName(), area_)) {
        // A missing bit reads as 0, while one outside 0 to 15 becomes -1: a stored 20 is marked
        // this way and not cut to some other bit.
        bit_ = fields.hasBit && fields.bit >= 0 && fields.bit <= 15 ? static_cast<int>(fields.bit) : (fields.hasBit ? -1 : 0);
        force_ = fields.forceMode != 0 ? 1 : 0;
    }
    const ComVariant count = items.GetCount();
    if (count.vt() == VT_I4) count_ = count.get().lVal;

    // One correction per refusal at most: each sets a value the checks accept.
    static constexpr const char* kCorrections[] = {
        "The item address is invalid.\nUsing default.", "The bit value is invalid.\nUsing default.",
        "The data area specified in is invalid.\nUsing default.", "The data type is invalid.\nUsing default.",
        "The number of items is invalid.\nUsing default.", "The rate is invalid.\nUsing default."};
    bool corrected[6] = {};
    // Ends when Check accepts, or when a code comes back that was already corrected, so it runs at
    // most six times. A row "TC:4" of type VT_I2 with rate -5 first gives 4 and becomes Boolean,
    // then gives 6 and gets rate 0.
    for (WORD code; (code = Check()) != 0 && !corrected[code - 1];) {
        corrected[code - 1] = true;
        MessageBox(kCorrections[code - 1]);
        switch (code) {
            case 1: word_ = 0; break;
            case 2: bit_ = 0; break;
            case 3: area_ = "DM Area"; break;
            // The replacement has to suit the area: a TC item becomes Boolean, any other a 2-byte
            // UInt.
            case 4: type_ = area_ == kTcArea ? kBoolean : "2-byte UInt"; break;
            case 5: count_ = 1; break;
            default: rate_ = 0.0; break;
        }
    }
}

void COmronItemDlg::OnSelChangeAreaType() {
    // The same rule as BitItem, read from the list positions because the fields may not yet hold
    // the new selection.
    const bool bit = Combo(kType).GetCurSel() == 2 && Combo(kArea).GetCurSel() != 3;
    onChange_ = ButtonAt(kOnChange).GetCheck() == ui::BST_CHECKED ? 1 : 0;
    for (const int id : {kBit, kBitLabel, kForce}) Item(id).ShowWindow(bit);
    if (bit) {
        // The count edit's own change runs no handler: setting it cannot come back round.
        Edit(kCount).SetWindowText("1");
    }
    // A bit item addresses a single bit, so its count is held at 1 and greyed; other items get the
    // edit back.
    Item(kCount).EnableWindow(!bit);
    Item(kCountLabel).EnableWindow(!bit);
}

bool COmronItemDlg::CheckFields() {
    if (name_.empty()) {
        MessageBox(kNameRequired, ui::MB_ICONWARNING);
        return false;
    }
    static constexpr const char* kRefusals[] = {
        "The item address is invalid.\nValid range is 0 to 9999",
        "The bit value is invalid.\nValid range is 0 to 15",
        "The data area specified in is invalid.\nPlease refer to the help for valid values.",
        "The data type is invalid.\nPlease refer to the help for valid values.",
        "The number of items is invalid.\nValid range is 1 to 9999.",
        "The rate is invalid.\nValid range is 0 to 2147483647."};
    // Codes run from 1 to 6 and index the table from 0, in the same order as kCorrections. Just
    // the first refusal is shown: with word 10000 and rate -5 the user sees the address message.
    const WORD code = Check();
    if (code != 0) {
        MessageBox(kRefusals[code - 1]);
        return false;
    }
    return true;
}

void COmronItemDlg::WriteFields() {
    writtenType_ = TypeName();
    writtenAddress_ = AddressText(area_, word_, writtenType_, bit_, force_ != 0);
    // A Boolean in the DM area is stored with access 0 and everything else with 2: "DM:8:0:1" gets
    // 0, "HR:5:3:1" gets 2.
    const bool readOnly = writtenType_ == "VT_BOOL" && area_ == "DM Area";
    const IVEXAItems& items = database_.Items();
    items.SetNativeDataType(writtenType_);
    items.SetRate(cfg::DoubleVariant(rate_).get());
    items.SetOnDataChange(onChange_ != 0 ? TRUE : FALSE);
    items.SetCount(cfg::LongVariant(count_).get());
    items.SetAccess(readOnly ? 0 : 2);
    items.SetAddress(writtenAddress_);
    items.SetDevice(device_);
}

std::vector<cfg::DialogTool> COmronItemDlg::Tools() const {
    return {{kName, 1020}, {kDevice, 1021}, {kWord, 1022}, {kBit, 1023},      {kCount, 1024},
            {kType, 1025}, {kRate, 1026},   {kArea, 1027}, {kOnChange, 1028}, {kForce, 1029}};
}

void COmronItemDlg::CopyOut(cfg::RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    // Address and type come from WriteFields and are empty until it has run; the remaining values
    // are taken straight from the fields.
    request.item.address = writtenAddress_;
    request.item.nativeDataType = writtenType_;
    request.item.count = count_;
    request.item.onDataChange = onChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

}  // namespace qy::baskelcfg
